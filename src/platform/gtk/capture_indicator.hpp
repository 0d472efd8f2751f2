// What a window shows while its page uses the camera, the microphone or the screen: a small button over the
// page's top right corner, with the devices' icons, whose menu blocks each device for the rest of the session
// (and ends its capture at once) or allows it again. A device blocked from it stays in the button until the
// window's page changes, so that the user can allow it again; with nothing in use or blocked the button is
// hidden. The engine keeps a refusal for the rest of the document it was given to: allowing a device that the
// page was refused meanwhile reloads the page, and says so ("Allow camera and reload").
//
// For assistive technology the button is named by what it shows ("Camera in use", "Microphone blocked"),
// and its menu entries say what they do ("Block camera", "Allow camera").
//
// Main thread only, like the web view.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace larkmoor::platform::gtk {

struct CaptureIndicatorHooks {
  std::string label;  // the window's
  // How a permission stands for pages of an origin: names the menu's entries. Required.
  std::function<PermissionState(std::string_view origin, PagePermission)> query;
  // The user's new answer. Required.
  std::function<void(const PermissionChange&)> change;
};

// Tells `view`'s indicator that its page was refused these devices (see above). Nothing without one.
void note_capture_refused(WebKitWebView* view, std::span<const PagePermission> permissions);

// Puts `view` in an overlay that shows the indicator over it; returns the overlay, to be packed where the
// view would be. Without both hooks the view gets no indicator, and comes back on its own.
GtkWidget* with_capture_indicator(WebKitWebView* view, CaptureIndicatorHooks hooks);

}  // namespace larkmoor::platform::gtk
