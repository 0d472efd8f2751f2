// The libcurl functions the updater calls, bound on first use (shared_library.hpp). Without the library each
// one fails the way libcurl reports a failure of its own, so the updater answers with an error, not a crash.
#include <curl/curl.h>

#include <cstdarg>

#include "updater/shared_library.hpp"

namespace {

using larkmoor::updater::curl_library;

template <typename Function>
Function* real(const char* name) {
  return curl_library().function<Function>(name);
}

template <typename Function>
struct FirstParameter;
template <typename Result, typename First, typename... Rest>
struct FirstParameter<Result(First, Rest...)> {
  using Type = First;
};
// curl 8 takes the handle of curl_url_get as const, curl 7 does not: whichever the header says.
using UrlGetHandle = FirstParameter<decltype(curl_url_get)>::Type;

// The one value after an option, read as the type the option's number says it takes (curl.h's ranges).
CURLcode set_option(CURL* handle, CURLoption option, va_list& value) {
  static auto* const set = real<decltype(curl_easy_setopt)>("curl_easy_setopt");
  if (set == nullptr) {
    return CURLE_FAILED_INIT;
  }
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    return set(handle, option, va_arg(value, long));
  }
  if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    return set(handle, option, va_arg(value, void*));
  }
  if (option < CURLOPTTYPE_OFF_T) {
    using AnyFunction = void (*)();
    return set(handle, option, va_arg(value, AnyFunction));
  }
  if (option < CURLOPTTYPE_BLOB) {
    return set(handle, option, va_arg(value, curl_off_t));
  }
  return set(handle, option, va_arg(value, void*));
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
  static auto* const function = real<decltype(curl_global_init)>("curl_global_init");
  return function != nullptr ? function(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
  static auto* const function = real<decltype(curl_easy_init)>("curl_easy_init");
  return function != nullptr ? function() : nullptr;
}

void curl_easy_cleanup(CURL* handle) {
  static auto* const function = real<decltype(curl_easy_cleanup)>("curl_easy_cleanup");
  if (function != nullptr) {
    function(handle);
  }
}

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
  va_list value;
  va_start(value, option);
  const CURLcode result = set_option(handle, option, value);
  va_end(value);
  return result;
}

// Every CURLINFO the updater asks for is answered through one pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
  static auto* const function = real<decltype(curl_easy_getinfo)>("curl_easy_getinfo");
  va_list value;
  va_start(value, info);
  void* answer = va_arg(value, void*);
  va_end(value);
  return function != nullptr ? function(handle, info, answer) : CURLE_FAILED_INIT;
}

CURLcode curl_easy_perform(CURL* handle) {
  static auto* const function = real<decltype(curl_easy_perform)>("curl_easy_perform");
  return function != nullptr ? function(handle) : CURLE_FAILED_INIT;
}

const char* curl_easy_strerror(CURLcode code) {
  static auto* const function = real<decltype(curl_easy_strerror)>("curl_easy_strerror");
  return function != nullptr ? function(code) : "libcurl could not be loaded";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  static auto* const function = real<decltype(curl_slist_append)>("curl_slist_append");
  return function != nullptr ? function(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
  static auto* const function = real<decltype(curl_slist_free_all)>("curl_slist_free_all");
  if (function != nullptr) {
    function(list);
  }
}

CURLU* curl_url() {
  static auto* const function = real<decltype(curl_url)>("curl_url");
  return function != nullptr ? function() : nullptr;
}

void curl_url_cleanup(CURLU* url) {
  static auto* const function = real<decltype(curl_url_cleanup)>("curl_url_cleanup");
  if (function != nullptr) {
    function(url);
  }
}

CURLUcode curl_url_set(CURLU* url, CURLUPart part, const char* text, unsigned int flags) {
  static auto* const function = real<decltype(curl_url_set)>("curl_url_set");
  return function != nullptr ? function(url, part, text, flags) : CURLUE_OUT_OF_MEMORY;
}

CURLUcode curl_url_get(UrlGetHandle url, CURLUPart part, char** text, unsigned int flags) {
  static auto* const function = real<decltype(curl_url_get)>("curl_url_get");
  return function != nullptr ? function(url, part, text, flags) : CURLUE_OUT_OF_MEMORY;
}

void curl_free(void* pointer) {
  static auto* const function = real<decltype(curl_free)>("curl_free");
  if (function != nullptr) {
    function(pointer);
  }
}

}  // extern "C"
