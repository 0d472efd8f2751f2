#include "updater/shared_library.hpp"

#include <dlfcn.h>

namespace larkmoor::updater {

SharedLibrary::SharedLibrary(const char* soname) {
  // Bound at once and kept to itself: its symbols must not stand in for anyone else's.
  handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* message = dlerror();
    error_ = message != nullptr ? message : std::string("cannot open ") + soname;
  }
}

void* SharedLibrary::address_of(const char* name) const {
  return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

const SharedLibrary& curl_library() {
  static const SharedLibrary library(LARKMOOR_CURL_SONAME);
  return library;
}

const SharedLibrary& archive_library() {
  static const SharedLibrary library(LARKMOOR_ARCHIVE_SONAME);
  return library;
}

const SharedLibrary& sodium_library() {
  static const SharedLibrary library(LARKMOOR_SODIUM_SONAME);
  return library;
}

}  // namespace larkmoor::updater
