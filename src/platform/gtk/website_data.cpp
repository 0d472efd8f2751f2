/*
 * Prepares a data and a cache directory for one profile and builds a WebKit context on top of
 * them. The directories come first, then the data manager that points at them, then the cookie
 * store, and last the context that uses that manager.
 */
#include "platform/gtk/website_data.hpp"

#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>

namespace larkmoor::platform::gtk {
namespace {

// The mode given to g_mkdir_with_parents applies only to directories it creates, so the chmod is
// what narrows an existing one. The path is returned even when either call fails.
std::string private_directory(const char* base, const std::string& folder) {
  GCharPtr path(g_build_filename(base, folder.c_str(), nullptr));
  // A profile that cannot be made leaves WebKit to report its own storage errors; the window still works.
  if (g_mkdir_with_parents(path.get(), 0700) != 0 || g_chmod(path.get(), 0700) != 0) {
    g_warning("website data folder %s: %s", path.get(), std::strerror(errno));
  }
  return path.get();
}

}  // namespace

GObjectPtr<WebKitWebContext> persistent_web_context(const std::string& folder,
                                                    const std::string& cache_base) {
  const std::string data = private_directory(g_get_user_data_dir(), folder);
  const std::string cache = private_directory(cache_base.c_str(), folder);
  GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  GCharPtr cookies(g_build_filename(data.c_str(), "cookies.sqlite", nullptr));
  // Set before the context exists, so its pages start with the stored cookies.
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                               cookies.get(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return GObjectPtr<WebKitWebContext>(webkit_web_context_new_with_website_data_manager(manager.get()));
}

}  // namespace larkmoor::platform::gtk
