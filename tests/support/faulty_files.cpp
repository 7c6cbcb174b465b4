#include "tests/support/faulty_files.h"

#include <string>

#include "platform/device_error.h"

namespace qv::test {

void FaultyFiles::failOn(Operation operation, int nth, int number, int times) {
  faults_[operation] = Fault{0, nth, number, times};
}

int FaultyFiles::calls(Operation operation) const {
  const auto it = faults_.find(operation);
  return it == faults_.end() ? 0 : it->second.calls;
}

void FaultyFiles::check(Operation operation) {
  Fault& fault = faults_[operation];
  const int call = ++fault.calls;
  if (fault.nth > 0 && call >= fault.nth && call < fault.nth + fault.times)
    throw DeviceError(fault.number, "injected fault " + std::to_string(fault.number));
}

Handle FaultyFiles::openInput(const std::string& name) {
  check(Operation::openInput);
  return inner_.openInput(name);
}

Handle FaultyFiles::openOutput(const std::string& name) {
  check(Operation::openOutput);
  return inner_.openOutput(name);
}

Handle FaultyFiles::openBinary(const std::string& name) {
  check(Operation::openBinary);
  return inner_.openBinary(name);
}

std::string FaultyFiles::readLine(Handle handle) {
  check(Operation::readLine);
  return inner_.readLine(handle);
}

void FaultyFiles::writeLine(Handle handle, std::string_view text) {
  check(Operation::write);
  inner_.writeLine(handle, text);
}

void FaultyFiles::write(Handle handle, std::string_view bytes) {
  check(Operation::write);
  inner_.write(handle, bytes);
}

std::size_t FaultyFiles::read(Handle handle, std::span<std::uint8_t> buffer) {
  check(Operation::read);
  return inner_.read(handle, buffer);
}

void FaultyFiles::close(Handle handle) {
  check(Operation::close);
  inner_.close(handle);
}

void FaultyFiles::remove(const std::string& name) {
  check(Operation::remove);
  inner_.remove(name);
}

void FaultyFiles::rename(const std::string& from, const std::string& to) {
  check(Operation::rename);
  inner_.rename(from, to);
}

}  // namespace qv::test
