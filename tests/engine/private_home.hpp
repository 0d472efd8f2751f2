// A home of the engine host's own: the engine keeps website data, caches and settings under the user's
// folders, and a test must neither read what an earlier run or the person running it left there nor leave
// anything behind. Made before anything asks GLib for the user's folders, removed when the host ends.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace larkmoor::engine_test {

class PrivateHome {
 public:
  // Points HOME and XDG_DATA_HOME, XDG_CACHE_HOME, XDG_CONFIG_HOME and XDG_STATE_HOME into a new private
  // folder, each unless the caller chose it already (a value that is set and lies outside the user's real
  // home: a test's own fixture).
  [[nodiscard]] static Result<PrivateHome> create();

  PrivateHome(PrivateHome&& other) noexcept : root_(std::move(other.root_)) { other.root_.clear(); }
  PrivateHome& operator=(PrivateHome&&) = delete;
  PrivateHome(const PrivateHome&) = delete;
  PrivateHome& operator=(const PrivateHome&) = delete;
  ~PrivateHome();

  // Fails unless GLib's idea of each of those folders (what the engine uses) lies outside the user's real
  // home: the proof that nothing this host runs writes there.
  [[nodiscard]] static Result<> check();

 private:
  explicit PrivateHome(std::filesystem::path root) : root_(std::move(root)) {}
  std::filesystem::path root_;
};

}  // namespace larkmoor::engine_test
