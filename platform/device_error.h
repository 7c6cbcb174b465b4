#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace qv {

/// The numbers of the error trap's table, as the PC's BASIC numbers its errors. An unscoped
/// enumeration in a struct of its own: the names are written ErrorNumber::diskFull, and a
/// number stays a number where the table is read and where tests name one.
struct ErrorNumber {
  enum : int {
    illegalFunctionCall = 5,  ///< a program or device that cannot be used
    outOfMemory = 7,
    deviceTimeout = 24,
    deviceFault = 25,
    outOfPaper = 27,
    badFileNumber = 52,  ///< a handle that is not open, or not open for this
    fileNotFound = 53,
    deviceIoError = 57,
    fileAlreadyExists = 58,
    diskFull = 61,
    inputPastEnd = 62,
    badRecordNumber = 63,
    badFileName = 64,
    tooManyFiles = 67,
    deviceUnavailable = 68,
    diskWriteProtected = 70,  ///< "Permission denied"
    diskNotReady = 71,
    diskMediaError = 72,
    pathFileAccessError = 75,
    pathNotFound = 76,
    /// A name that several files match in different cases, none of them exactly: the file
    /// services do not choose one (no number of DOS's; the trap has a row of its own for it).
    ambiguousName = 90,
    /// Any other failure of the system is this plus its errno value (the unexpected-error row).
    otherSystemError = 100,
    /// A name whose symbolic links lead round in a circle: no file can be reached by it. The
    /// number it has among the other failures of the system (ELOOP is 40), so that the
    /// unexpected-error row names it as before where it is one.
    symbolicLinkLoop = otherSystemError + 40,
  };
};

/// A failure of a file, device or screen service, with its number in the error trap's table
/// (ErrorNumber).
struct DeviceError : std::runtime_error {
  explicit DeviceError(int errorNumber, const std::string& what = {}, std::string nameOf = {})
      : std::runtime_error(what.empty() ? "device error " + std::to_string(errorNumber) : what),
        number(errorNumber),
        name(std::move(nameOf)) {}
  int number;
  std::string name;  ///< for ErrorNumber::ambiguousName: the name as it was asked for
};

/// The error number for an errno value; `writing` tells a failed create, write, rename or
/// delete (access refused there is a write-protected place) from a failed open for reading.
int errorNumberFor(int errnoValue, bool writing);

}  // namespace qv
