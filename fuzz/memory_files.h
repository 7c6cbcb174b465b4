#pragma once

// The file services on a few files held in memory, for the fuzz targets. Names are matched
// without regard to case; an output file takes its place only when it is closed, and the
// error trap's discardAll throws it away, as on disk. Every failure throws the DeviceError
// that the disk would give.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/device_error.h"
#include "platform/files.h"
#include "platform/text/ascii_case.h"
#include "platform/text/crlf.h"
#include "platform/text/sequential_lines.h"

namespace qv::fuzz {

class MemoryFiles : public Files {
 public:
  /// Puts a file in place, replacing one of the same name.
  void put(const std::string& name, std::string bytes) { files_[key(name)] = std::move(bytes); }
  /// The bytes of a file; nullptr when there is none.
  const std::string* find(const std::string& name) const {
    const auto it = files_.find(key(name));
    return it == files_.end() ? nullptr : &it->second;
  }
  std::size_t openCount() const { return open_.size(); }
  /// Calls of read() so far.
  std::int64_t reads = 0;

  Handle openInput(const std::string& name) override { return openReading(name, Mode::input); }
  Handle openBinary(const std::string& name) override { return openReading(name, Mode::binary); }
  Handle openOutput(const std::string& name) override {
    if (name.empty()) throw DeviceError(ErrorNumber::badFileName, "bad file name");
    const Handle h = next_++;
    open_[h] = Open{key(name), Mode::output, std::string(), 0, std::string()};
    return h;
  }

  std::string readLine(Handle h) override {
    Open& f = reading(h);
    const std::string& bytes = contents(f);
    if (atEnd(h)) throw DeviceError(ErrorNumber::inputPastEnd, "input past end of file");
    return *nextSequentialLine(bytes, f.position);
  }
  bool atEnd(Handle h) override {
    Open& f = reading(h);
    const std::string& bytes = contents(f);
    return textEndsAt(bytes, f.position);
  }
  // As on disk: lines end at CR LF pairs only, and 1Ah is a character.
  std::int64_t skipLines(Handle h, std::int64_t count) override {
    Open& f = reading(h);
    const std::string& bytes = contents(f);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::int64_t skipped = 0;
    for (; skipped < count && f.position < bytes.size(); ++skipped) {
      // The string's closing NUL is the byte after the last.
      const std::size_t cr = findCrLf(data, f.position, bytes.size());
      f.position = cr == bytes.size() ? cr : cr + 2;
    }
    return skipped;
  }

  void writeLine(Handle h, std::string_view text) override {
    write(h, text);
    write(h, "\r\n");
  }
  void write(Handle h, std::string_view bytes) override {
    Open& f = get(h);
    if (f.mode != Mode::output)
      throw DeviceError(ErrorNumber::badFileNumber, "file not open for writing");
    f.written += bytes;
  }

  std::size_t read(Handle h, std::span<std::uint8_t> buffer) override {
    ++reads;
    Open& f = reading(h);
    const std::string& bytes = contents(f);
    const std::size_t from = std::min(f.position, bytes.size());
    const std::size_t n = std::min(buffer.size(), bytes.size() - from);
    if (n) std::memcpy(buffer.data(), bytes.data() + from, n);
    f.position = from + n;
    return n;
  }
  void seek(Handle h, std::int64_t position) override {
    if (position < 0) throw DeviceError(ErrorNumber::badRecordNumber, "bad record number");
    reading(h).position = static_cast<std::size_t>(position);
  }
  std::int64_t position(Handle h) override {
    return static_cast<std::int64_t>(reading(h).position);
  }
  std::int64_t length(Handle h) override {
    return static_cast<std::int64_t>(contents(reading(h)).size());
  }

  void close(Handle h) override {
    Open& f = get(h);
    if (f.mode == Mode::output) files_[f.name] = std::move(f.written);
    open_.erase(h);
  }
  void closeAll() override {
    while (!open_.empty())
      close(open_.begin()->first);
  }
  void discardAll() override { open_.clear(); }

  std::vector<std::string> list(const std::string&) override { return {}; }
  bool exists(const std::string& name) override { return files_.count(key(name)) != 0; }
  std::int64_t fileSize(const std::string& name) override {
    return static_cast<std::int64_t>(existing(name).size());
  }
  void remove(const std::string& name) override {
    existing(name);
    files_.erase(key(name));
  }
  /// There are no directories here: every name is a file's.
  void makeDirectories(const std::string&) override {}
  /// The one name the file is held under, whatever its case.
  std::string pathOf(const std::string& name) override { return key(name); }
  void rename(const std::string& from, const std::string& to) override {
    std::string bytes = existing(from);
    if (exists(to)) throw DeviceError(ErrorNumber::fileAlreadyExists, "file already exists");
    files_.erase(key(from));
    files_[key(to)] = std::move(bytes);
  }
  void replace(const std::string& from, const std::string& to) override {
    std::string bytes = existing(from);
    files_.erase(key(from));
    files_[key(to)] = std::move(bytes);
  }

 private:
  enum class Mode { input, binary, output };
  struct Open {
    std::string name;
    Mode mode;
    std::string written;   // output: the new contents
    std::size_t position;  // input: the next byte
    std::string snapshot;  // input: the contents when it was opened
  };

  static std::string key(const std::string& name) { return upperCase(name); }
  Handle openReading(const std::string& name, Mode mode) {
    const Handle h = next_++;
    open_[h] = Open{key(name), mode, std::string(), 0, existing(name)};
    return h;
  }
  const std::string& existing(const std::string& name) const {
    const std::string* bytes = find(name);
    if (!bytes) throw DeviceError(ErrorNumber::fileNotFound, name + ": file not found");
    return *bytes;
  }
  Open& get(Handle h) {
    const auto it = open_.find(h);
    if (it == open_.end()) throw DeviceError(ErrorNumber::badFileNumber, "file not open");
    return it->second;
  }
  Open& reading(Handle h) {
    Open& f = get(h);
    if (f.mode == Mode::output)
      throw DeviceError(ErrorNumber::badFileNumber, "file not open for reading");
    return f;
  }
  static const std::string& contents(const Open& f) { return f.snapshot; }

  std::map<std::string, std::string> files_;
  std::map<Handle, Open> open_;
  Handle next_ = 1;
};

}  // namespace qv::fuzz
