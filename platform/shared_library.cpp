/*
 * Opens a library on construction and looks up its functions by name, keeping the reason for a
 * failure as text.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace qv {

SharedLibrary::SharedLibrary(const char* fileName)
    : library_(::dlopen(fileName, RTLD_NOW | RTLD_LOCAL)), fileName_(fileName) {
  if (library_) return;
  const char* why = ::dlerror();
  failure_ = why ? why : fileName_ + " could not be loaded";
}

void* SharedLibrary::address(const char* name) {
  if (!library_) return nullptr;
  void* found = ::dlsym(library_, name);
  // An earlier failure is kept, so failure() names the first missing function.
  if (!found && failure_.empty()) failure_ = std::string(name) + " is missing in " + fileName_;
  return found;
}

}  // namespace qv
