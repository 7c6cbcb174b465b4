/*
 * Wraps another set of file operations and passes calls on to it, so that a test can make a chosen
 * call fail, cut reads short or run the disk out of room. Apart from discardAll(), each operation
 * first goes through check(), which logs and counts the call and may throw before the inner files
 * are touched. A table of open handles, filled by the open calls, gives the handle operations a
 * name to match and adds up the bytes written, which are charged against the room on closing.
 */
#include "tests/support/faulty_files.h"

#include <string>

#include "platform/device_error.h"

namespace qv::test {

namespace {

// Only ASCII letters change, so a fault's name matches whatever the ASCII case of the name in the
// call.
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

// Each operation holds one fault: a new one replaces the old and counts from zero. With nth 2 and
// times 3, calls 2, 3 and 4 fail; an nth of 0 only counts. An empty name matches every file.
void FaultyFiles::failOn(Operation operation, int nth, int number, int times,
                         const std::string& name) {
  faults_[operation] = Fault{0, nth, number, times, upper(name)};
}

// The count runs over all checked operations together and restarts here, so nth 1 is the very next
// checked call. Just that one call fails.
void FaultyFiles::failOnCall(int nth, int number) {
  allCalls_ = 0;
  failingCall_ = nth;
  failingNumber_ = number;
}

void FaultyFiles::shortenReads(std::uint32_t seed) {
  shortReads_ = true;
  readSizes_.seed(seed);
}

// Zero is a real limit, under which closing an output file that holds any bytes fails; a negative
// value means no limit.
void FaultyFiles::fillAfter(std::int64_t bytes) {
  room_ = bytes;
}

// Short reads stay on and the log is kept, but calls() returns to 0 because the counts go with the
// table.
void FaultyFiles::clearFaults() {
  faults_.clear();
  failingCall_ = 0;
  room_ = -1;
}

int FaultyFiles::calls(Operation operation) const {
  const auto it = faults_.find(operation);
  return it == faults_.end() ? 0 : it->second.calls;
}

// The call is logged before anything can throw, so the log includes the failed ones. A fault from
// failOnCall() comes first and leaves the operation's own count as it was.
void FaultyFiles::check(Operation operation, const std::string& name) {
  log.push_back(Call{operation, name});
  const int call = ++allCalls_;
  if (failingCall_ > 0 && call == failingCall_)
    throw DeviceError(failingNumber_, "injected fault " + std::to_string(failingNumber_));
  Fault& fault = faults_[operation];
  // Calls on other files return before the count, so nth means the nth call on the named file.
  if (!fault.name.empty() && fault.name != upper(name)) return;
  const int nth = ++fault.calls;
  if (fault.nth > 0 && nth >= fault.nth && nth < fault.nth + fault.times)
    throw DeviceError(fault.number, "injected fault " + std::to_string(fault.number));
}

// An unknown handle gives an empty name, which only a fault without a name can match.
std::string FaultyFiles::nameOf(Handle handle) const {
  const auto it = open_.find(handle);
  return it == open_.end() ? std::string() : it->second.name;
}

// Room is taken when a file closes, not as it is written. With fillAfter(100), a file of 60 bytes
// leaves 40, and a following one of 50 throws error 61.
void FaultyFiles::commitRoom(Handle handle) {
  const auto it = open_.find(handle);
  if (it == open_.end() || !it->second.output || room_ < 0) return;
  if (it->second.bytes > room_) {
    open_.erase(it);
    // This drops every open file, not just the one that did not fit, so the table is emptied to
    // match.
    inner_.discardAll();
    open_.clear();
    throw DeviceError(61, "disk full");
  }
  room_ -= it->second.bytes;
}

Handle FaultyFiles::openInput(const std::string& name) {
  check(Operation::openInput, name);
  const Handle handle = inner_.openInput(name);
  // The entry is made only after the inner open succeeds, so a failed open leaves none behind.
  open_[handle] = OpenFile{name, false, 0};
  return handle;
}

Handle FaultyFiles::openOutput(const std::string& name) {
  check(Operation::openOutput, name);
  const Handle handle = inner_.openOutput(name);
  open_[handle] = OpenFile{name, true, 0};
  return handle;
}

Handle FaultyFiles::openBinary(const std::string& name) {
  check(Operation::openBinary, name);
  const Handle handle = inner_.openBinary(name);
  // Not marked as output, so bytes written through this handle never count against the room.
  open_[handle] = OpenFile{name, false, 0};
  return handle;
}

std::string FaultyFiles::readLine(Handle handle) {
  check(Operation::readLine, nameOf(handle));
  return inner_.readLine(handle);
}

bool FaultyFiles::atEnd(Handle handle) {
  check(Operation::atEnd, nameOf(handle));
  return inner_.atEnd(handle);
}

std::int64_t FaultyFiles::skipLines(Handle handle, std::int64_t count) {
  check(Operation::skipLines, nameOf(handle));
  return inner_.skipLines(handle, count);
}

void FaultyFiles::writeLine(Handle handle, std::string_view text) {
  check(Operation::write, nameOf(handle));
  inner_.writeLine(handle, text);
  if (auto it = open_.find(handle); it != open_.end())
    it->second.bytes += static_cast<std::int64_t>(text.size()) + 2;
}

void FaultyFiles::write(Handle handle, std::string_view bytes) {
  check(Operation::write, nameOf(handle));
  inner_.write(handle, bytes);
  if (auto it = open_.find(handle); it != open_.end())
    it->second.bytes += static_cast<std::int64_t>(bytes.size());
}

std::size_t FaultyFiles::read(Handle handle, std::span<std::uint8_t> buffer) {
  check(Operation::read, nameOf(handle));
  // A buffer of one byte cannot be shortened and draws no random number, so the sizes depend only
  // on the seed and the larger reads before.
  if (shortReads_ && buffer.size() > 1) {
    // Mostly large pieces, now and then a few bytes.
    const std::size_t most = readSizes_() % 4 == 0 ? 16 : buffer.size();
    buffer = buffer.first(1 + readSizes_() % most);
  }
  const std::size_t got = inner_.read(handle, buffer);
  bytesRead += static_cast<std::int64_t>(got);
  return got;
}

void FaultyFiles::seek(Handle handle, std::int64_t position) {
  check(Operation::seek, nameOf(handle));
  inner_.seek(handle, position);
}

std::int64_t FaultyFiles::position(Handle handle) {
  check(Operation::position, nameOf(handle));
  return inner_.position(handle);
}

std::int64_t FaultyFiles::length(Handle handle) {
  check(Operation::length, nameOf(handle));
  return inner_.length(handle);
}

void FaultyFiles::close(Handle handle) {
  check(Operation::close, nameOf(handle));
  // The room is checked before the inner close, since a file that does not fit must be discarded
  // while it is still open.
  commitRoom(handle);
  open_.erase(handle);
  inner_.close(handle);
}

void FaultyFiles::closeAll() {
  check(Operation::closeAll, {});
  // This loop only does the accounting; the inner files close after it. If a later file does not
  // fit, those already counted are discarded too.
  while (!open_.empty()) {
    commitRoom(open_.begin()->first);
    if (!open_.empty()) open_.erase(open_.begin());
  }
  inner_.closeAll();
}

// Skips check(), so it is neither logged nor made to fail.
void FaultyFiles::discardAll() {
  open_.clear();
  inner_.discardAll();
}

std::vector<std::string> FaultyFiles::list(const std::string& pattern) {
  check(Operation::list, {});
  return inner_.list(pattern);
}

bool FaultyFiles::exists(const std::string& name) {
  check(Operation::exists, name);
  return inner_.exists(name);
}

std::int64_t FaultyFiles::fileSize(const std::string& name) {
  check(Operation::fileSize, name);
  return inner_.fileSize(name);
}

void FaultyFiles::remove(const std::string& name) {
  check(Operation::remove, name);
  inner_.remove(name);
}

void FaultyFiles::rename(const std::string& from, const std::string& to) {
  // A fault matches the old name here, but the target name in replace() and linkExactly().
  check(Operation::rename, from);
  inner_.rename(from, to);
}

void FaultyFiles::replace(const std::string& from, const std::string& to) {
  check(Operation::replace, to);
  inner_.replace(from, to);
}

bool FaultyFiles::existsExactly(const std::string& name) {
  check(Operation::exists, name);
  return inner_.existsExactly(name);
}

Handle FaultyFiles::openOutputExactly(const std::string& name) {
  check(Operation::openOutput, name);
  const Handle handle = inner_.openOutputExactly(name);
  open_[handle] = OpenFile{name, true, 0};
  return handle;
}

void FaultyFiles::removeExactly(const std::string& name) {
  check(Operation::remove, name);
  inner_.removeExactly(name);
}

void FaultyFiles::replaceExactly(const std::string& from, const std::string& to) {
  check(Operation::replace, to);
  inner_.replaceExactly(from, to);
}

bool FaultyFiles::linkExactly(const std::string& from, const std::string& to) {
  check(Operation::link, to);
  // A refused link returns false instead of throwing and never reaches the inner files, though the
  // call is still counted.
  return !refuseLinks_ && inner_.linkExactly(from, to);
}

void FaultyFiles::syncHeldDirectories() {
  check(Operation::syncDirectories, {});
  inner_.syncHeldDirectories();
}

}  // namespace qv::test
