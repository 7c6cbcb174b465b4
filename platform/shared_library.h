#pragma once

#include <string>

namespace qv {

/// A shared library loaded when it is first needed, so that a program that never needs it
/// does not carry it. Stays loaded for the rest of the run.
class SharedLibrary {
 public:
  /// Loads the library of that file name (its soname); failure() tells when it cannot be.
  explicit SharedLibrary(const char* fileName);

  /// Why the library or a function of it cannot be used; empty while it can.
  const std::string& failure() const { return failure_; }

  /// The function of that name, converted to the caller's pointer type; nullptr (and
  /// failure() says which) when the library is not loaded or lacks it.
  template <typename Function>
  Function function(const char* name) {
    return reinterpret_cast<Function>(address(name));
  }

 private:
  void* address(const char* name);

  void* library_ = nullptr;
  std::string fileName_;
  std::string failure_;
};

}  // namespace qv
