/*
 * Finds the user's cache folder and then gives this process another one. user_cache_home has to
 * run before use_cache_folder, which overwrites the variable it reads.
 */
#include "platform/gtk/cache_home.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>

#include "platform/gtk/gobject_ptr.hpp"

namespace larkmoor::platform::gtk {

CacheHome user_cache_home() {
  CacheHome home;
  const char* setting = g_getenv("XDG_CACHE_HOME");
  if (setting != nullptr) {
    home.user_setting = setting;
  }
  // A relative or empty setting is invalid by the XDG rules and stands for the default.
  if (setting != nullptr && g_path_is_absolute(setting)) {
    home.user_folder = setting;
  } else {
    const GCharPtr fallback(g_build_filename(g_get_home_dir(), ".cache", nullptr));
    home.user_folder = fallback.get();
  }
  return home;
}

Result<> use_cache_folder(const std::string& folder) {
  // Making the folder succeeds without touching the mode when it already exists, so the chmod
  // brings an older folder to 0700 as well.
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0 || g_chmod(folder.c_str(), 0700) != 0) {
    return fail(ErrorCode::kUnavailable,
                "the cache folder " + folder + " cannot be made: " + std::strerror(errno));
  }
  if (g_setenv("XDG_CACHE_HOME", folder.c_str(), TRUE) == FALSE) {
    return fail(ErrorCode::kInternal, "XDG_CACHE_HOME cannot be set");
  }
  // The first call of g_get_user_cache_dir fixes GLib's answer, so it has to come after g_setenv.
  // A difference here means that some earlier code asked already.
  if (folder != g_get_user_cache_dir()) {
    return fail(ErrorCode::kInternal,
                std::string("GLib read the cache folder before the shell set its own, and "
                            "keeps ") +
                    g_get_user_cache_dir());
  }
  return {};
}

}  // namespace larkmoor::platform::gtk
