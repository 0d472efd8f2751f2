// The cache folder the shell's processes see as XDG_CACHE_HOME. WebKit's sandbox binds the cache folder of
// the UI process into every web process read-write (measured with WebKitGTK 2.50: the whole of ~/.cache, for
// the font, shader and media caches a web process keeps), so the shell gives itself a folder of its own
// there, as application sandboxes do, and keeps the user's for what the user's other applications see.
#pragma once

#include <optional>
#include <string>

#include "base/result.hpp"

namespace larkmoor::platform::gtk {

struct CacheHome {
  // The user's cache folder by the XDG rules: XDG_CACHE_HOME when it is an absolute path, else ~/.cache.
  std::string user_folder;
  // XDG_CACHE_HOME as the shell was started with it; nothing when it was unset. Programs the shell starts get
  // this back, so that their caches stay where the user keeps them.
  std::optional<std::string> user_setting;
};

// Read from the environment, not from GLib: GLib keeps its first answer for the rest of the process, and that
// answer must be the shell's own folder. Any thread.
[[nodiscard]] CacheHome user_cache_home();

// Makes `folder` (created private to the user) XDG_CACHE_HOME of this process and of the engine's processes,
// which inherit its environment. Fails when the folder cannot be made, or when GLib read the cache folder
// before this call (the engine would then go on binding that one). Main thread, first thing, while no other
// thread reads the environment.
Result<> use_cache_folder(const std::string& folder);

}  // namespace larkmoor::platform::gtk
