/*
 * Maps each standard folder to a GLib lookup and answers with an absolute path or with nothing.
 * find_standard_directory picks the lookup, and each result passes through one check that drops
 * null and relative paths. User folders and the program's own folder get an extra step first.
 */
#include "platform/gtk/standard_directories.hpp"

#include <glib.h>

#include "platform/gtk/gobject_ptr.hpp"

namespace larkmoor::platform::gtk {
namespace {

// An empty string is not absolute either, so it also gives no answer. The result is a copy,
// independent of the string GLib returned.
std::optional<std::string> absolute(const gchar* path) {
  if (path == nullptr || !g_path_is_absolute(path)) {
    return std::nullopt;
  }
  return std::string(path);
}

std::optional<std::string> user_directory(GUserDirectory which) {
  const gchar* path = g_get_user_special_dir(which);
  // An XDG user folder left unset in user-dirs.dirs is the home folder itself: that is no answer.
  if (path != nullptr && g_strcmp0(path, g_get_home_dir()) == 0) {
    return std::nullopt;
  }
  return absolute(path);
}

// "/usr/bin/app" gives "/usr/bin". The link is read rather than the command line, so the way the
// program was started does not matter.
std::optional<std::string> executable_directory() {
  GCharPtr executable(g_file_read_link("/proc/self/exe", nullptr));
  if (!executable) {
    return std::nullopt;
  }
  GCharPtr folder(g_path_get_dirname(executable.get()));
  return absolute(folder.get());
}

}  // namespace

std::optional<std::string> find_standard_directory(StandardDirectory which) {
  switch (which) {
    case StandardDirectory::kHome:
      return absolute(g_get_home_dir());
    case StandardDirectory::kDesktop:
      return user_directory(G_USER_DIRECTORY_DESKTOP);
    case StandardDirectory::kDocuments:
      return user_directory(G_USER_DIRECTORY_DOCUMENTS);
    case StandardDirectory::kDownloads:
      return user_directory(G_USER_DIRECTORY_DOWNLOAD);
    case StandardDirectory::kMusic:
      return user_directory(G_USER_DIRECTORY_MUSIC);
    case StandardDirectory::kPictures:
      return user_directory(G_USER_DIRECTORY_PICTURES);
    case StandardDirectory::kPublicShare:
      return user_directory(G_USER_DIRECTORY_PUBLIC_SHARE);
    case StandardDirectory::kTemplates:
      return user_directory(G_USER_DIRECTORY_TEMPLATES);
    case StandardDirectory::kVideos:
      return user_directory(G_USER_DIRECTORY_VIDEOS);
    case StandardDirectory::kConfig:
      return absolute(g_get_user_config_dir());
    case StandardDirectory::kData:
      return absolute(g_get_user_data_dir());
    case StandardDirectory::kCache:
      return absolute(g_get_user_cache_dir());
    case StandardDirectory::kState:
      return absolute(g_get_user_state_dir());
    case StandardDirectory::kRuntime:
      // Without XDG_RUNTIME_DIR GLib falls back to the cache folder, so this may equal kCache.
      return absolute(g_get_user_runtime_dir());
    case StandardDirectory::kTemporary:
      return absolute(g_get_tmp_dir());
    case StandardDirectory::kExecutable:
      return executable_directory();
  }
  // Reached only by a value outside the cases above.
  return std::nullopt;
}

}  // namespace larkmoor::platform::gtk
