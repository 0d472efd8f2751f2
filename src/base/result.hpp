// The project's error vocabulary. Every operation that can fail returns Result<T>; foreign error codes
// (errno, GError, CURLcode, ...) are translated into an Error in one place each.
//
//   Result<Key> make_key();
//   if (auto key = make_key(); !key) { report(key.error().message); }
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace larkmoor {

enum class ErrorCode {
  kInvalidArgument,
  kPermissionDenied,
  kNotFound,
  kUnavailable,
  kDataLoss,
  kInternal,
};

struct Error {
  ErrorCode code = ErrorCode::kInternal;
  std::string message;
};

template <typename T = void>
using Result = std::expected<T, Error>;

[[nodiscard]] inline std::unexpected<Error> fail(ErrorCode code, std::string message) {
  return std::unexpected(Error{code, std::move(message)});
}

}  // namespace larkmoor
