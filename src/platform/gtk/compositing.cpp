/*
 * Works out whether OpenGL would run in software, from an environment variable first and then by
 * probing the render nodes, and can switch a view's hardware acceleration off accordingly. The two
 * steps share no state: the verdict travels as a plain bool.
 */
#include "platform/gtk/compositing.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/gtk/gobject_ptr.hpp"

namespace larkmoor::platform::gtk {
namespace {

constexpr const char* kDriFolder = "/dev/dri";

struct DirClose {
  void operator()(GDir* folder) const { g_dir_close(folder); }
};

// Tries the folder's entries until one opens. A missing or unreadable folder counts as no usable
// node, and its error is held only to be freed.
bool can_open_render_node() {
  GError* raw_error = nullptr;
  const std::unique_ptr<GDir, DirClose> folder(g_dir_open(kDriFolder, 0, &raw_error));
  const GErrorPtr error(raw_error);
  if (!folder) {
    return false;
  }
  bool usable = false;
  for (const gchar* name = g_dir_read_name(folder.get()); name != nullptr && !usable;
       name = g_dir_read_name(folder.get())) {
    if (!std::string_view(name).starts_with("renderD")) {
      continue;
    }
    const std::string path = std::string(kDriFolder) + "/" + name;
    // Opening the node tests this user's permissions too: a renderD128 that exists but refuses
    // access leaves the search going.
    const int descriptor = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (descriptor >= 0) {
      close(descriptor);
      usable = true;
    }
  }
  return usable;
}

}  // namespace

bool gl_renders_in_software() {
  const char* forced = g_getenv("LIBGL_ALWAYS_SOFTWARE");
  // "0" goes on to the probe; any other word, even "false", counts as a request for software.
  if (forced != nullptr && std::string_view(forced) != "" && std::string_view(forced) != "0") {
    return true;
  }
  return !can_open_render_node();
}

void choose_compositing(WebKitSettings* settings, bool software_gl) {
  if (software_gl) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
}

}  // namespace larkmoor::platform::gtk
