// A shared library bound on first use rather than at program start: the updater's libraries (HTTP with its
// TLS, Kerberos and LDAP stacks, archives, signatures) cost a start-up that may never need them. The
// updater's code calls them by their own names; lazy_curl.cpp, lazy_archive.cpp and lazy_sodium.cpp define
// those names and forward each call to the library's function, looked up here the first time it is made.
//
//   static auto* const real = curl_library().function<decltype(curl_easy_init)>("curl_easy_init");
//   return real != nullptr ? real() : nullptr;  // nullptr: the library or the function is missing
#pragma once

#include <string>

namespace larkmoor::updater {

class SharedLibrary {
 public:
  // Opens the library by its exact SONAME, the one the build was made against.
  explicit SharedLibrary(const char* soname);
  // The library stays for the program's life: a transfer on another thread may still be inside it while
  // the program ends.
  ~SharedLibrary() = default;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  [[nodiscard]] bool loaded() const { return handle_ != nullptr; }
  // Why the library could not be opened; empty when it was.
  [[nodiscard]] const std::string& error() const { return error_; }

  // The library's function `name`, or nullptr when the library or the function is missing.
  template <typename Function>
  [[nodiscard]] Function* function(const char* name) const {
    return reinterpret_cast<Function*>(address_of(name));
  }

 private:
  [[nodiscard]] void* address_of(const char* name) const;

  void* handle_ = nullptr;
  std::string error_;
};

// Each opened once, on the first call that needs it, from whichever thread makes it.
const SharedLibrary& curl_library();
const SharedLibrary& archive_library();
const SharedLibrary& sodium_library();

}  // namespace larkmoor::updater
