#include "private_home.hpp"

#include <glib.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <utility>

namespace larkmoor::engine_test {
namespace {

namespace fs = std::filesystem;

// The home the password database gives the user, whatever HOME says.
fs::path real_home() {
  // An empty result means the home is unknown: then any non-empty variable counts as chosen, and
  // the check passes without comparing.
  const passwd* entry = ::getpwuid(::getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? fs::path(entry->pw_dir) : fs::path();
}

// Compares whole path components, so /home/user2 is not inside /home/user, while a folder is
// inside itself. Purely lexical: symbolic links are not resolved. An empty `folder` would contain
// everything, hence the callers' tests for an empty home.
bool inside(const fs::path& path, const fs::path& folder) {
  const fs::path normal = path.lexically_normal();
  const fs::path base = folder.lexically_normal();
  const auto [left, right] = std::mismatch(base.begin(), base.end(), normal.begin(), normal.end());
  // A base with a trailing slash ends in an empty component, which may stay unmatched.
  return left == base.end() || (std::next(left) == base.end() && left->empty());
}

// The folder this test program is in: the build tree's, where a test's own data folders are made.
fs::path program_folder() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : program.parent_path();
}

// Whether the caller chose `variable` itself: set, and not the user's real home or inside it, unless it is
// inside the test program's own folder (a checkout under the home, where most people clone, has its build
// tree there too).
bool chosen(const char* variable, const fs::path& home) {
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0') {
    return false;
  }
  const fs::path own = program_folder();
  return home.empty() || !inside(value, home) || (!own.empty() && inside(value, own));
}

// Each variable with its subfolder; HOME's empty name stands for the private folder itself.
constexpr std::array<std::pair<const char*, const char*>, 5> kFolders = {{{"HOME", ""},
                                                                          {"XDG_DATA_HOME", "data"},
                                                                          {"XDG_CACHE_HOME", "cache"},
                                                                          {"XDG_CONFIG_HOME", "config"},
                                                                          {"XDG_STATE_HOME", "state"}}};

}  // namespace

Result<PrivateHome> PrivateHome::create() {
  // A test may point TMPDIR nowhere (its temporary folder is one the path plugin names).
  std::error_code no_temporary;
  fs::path temporary = fs::temp_directory_path(no_temporary);
  if (no_temporary) {
    temporary = "/tmp";
  }
  std::string root = (temporary / "engine_host-XXXXXX").string();
  // Replaces the X's in place, so `root` holds the real name afterwards.
  if (::mkdtemp(root.data()) == nullptr) {
    return fail(ErrorCode::kUnavailable, "cannot make a private home under " + temporary.string());
  }
  // Owns the folder from here on, so the failure returns below also remove it.
  PrivateHome made{fs::path(root)};
  const fs::path home = real_home();
  for (const auto& [variable, name] : kFolders) {
    if (chosen(variable, home)) {
      continue;
    }
    const fs::path folder = made.root_ / name;
    std::error_code error;
    fs::create_directories(folder, error);
    // The 1 overwrites an existing value, such as one that points into the real home.
    if (error || ::setenv(variable, folder.c_str(), 1) != 0) {
      return fail(ErrorCode::kUnavailable, "cannot set " + std::string(variable) + " to " + folder.string());
    }
  }
  return made;
}

PrivateHome::~PrivateHome() {
  // A moved-from object has an empty root and must delete nothing.
  if (!root_.empty()) {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
}

Result<> PrivateHome::check() {
  const fs::path home = real_home();
  if (home.empty()) {
    return {};
  }
  const std::array<std::pair<std::string_view, const char*>, 5> used = {{
      {"home", g_get_home_dir()},
      {"data", g_get_user_data_dir()},
      {"cache", g_get_user_cache_dir()},
      {"config", g_get_user_config_dir()},
      {"state", g_get_user_state_dir()},
  }};
  for (const auto& [what, folder] : used) {
    // Can fail even after create() if GLib was asked earlier and still holds the old folders.
    if (folder == nullptr || inside(folder, home)) {
      return fail(ErrorCode::kPermissionDenied, "the engine's " + std::string(what) + " folder " +
                                                    (folder != nullptr ? folder : "(none)") +
                                                    " lies in the user's own home " + home.string());
    }
  }
  return {};
}

}  // namespace larkmoor::engine_test
