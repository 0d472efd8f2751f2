// Gives a window its page back when the engine lost it, instead of leaving it blank or showing the engine's
// stock error page:
// - its web process crashed or was killed (also for exceeding its memory limit; never when the shell asked
//   for the end): the page is loaded again once; another crash soon after shows a local page that says so;
// - a main-frame load failed for the network, with no network by GIO's network monitor: a local page that
//   says so, tried again as soon as the network comes back;
// - the service did not answer (refused, timed out, not resolved while there is a network, or a 502, 503 or
//   504 of a gateway in front of it, for the main document): a local page that says so and tries again by
//   itself, ever less often (retry_schedule.hpp), and says when;
// - a TLS failure: a local page that says the connection is not private, with a way to copy its details for
//   whoever runs the service. The certificate is never allowed and the load never tried again.
// Every local page (recovery_pages.hpp) is shown at the failed page's URL, so that it counts as that remote
// page. Its buttons submit a form: the shell takes "try again" as the action, shows at once that it is
// trying, and then loads the URL it kept itself (http and https only) with webkit_web_view_load_uri, the path
// of every other navigation. When the product's page is back, the web view gets the keyboard again.
// All of that only for the application's own pages (a predicate decides): any other page that fails to load
// gets the engine's own error page, and one whose process ends takes the window back to the application's
// page it showed last. No page of another site is ever loaded by the shell itself.
//
// Main thread only, as every GTK and WebKit object.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gtk/gobject_ptr.hpp"

namespace larkmoor::platform::gtk {

// Whether a page (an http or https URL, serialised) is one of the application's own.
using RecoverablePage = std::function<bool(std::string_view url)>;

// One per platform: holds the default network monitor and knows the web views it recovers.
class PageRecovery {
 public:
  // `application_name` is the product's display name, as the local pages give it; `recoverable` names its
  // pages (none when empty).
  PageRecovery(std::string application_name, RecoverablePage recoverable);
  ~PageRecovery();
  PageRecovery(const PageRecovery&) = delete;
  PageRecovery& operator=(const PageRecovery&) = delete;

  // Recovers `view`'s pages from now on. The view keeps what it needs for that itself, so it may go at any
  // time; connect this after the view's other load and policy handlers.
  void watch(WebKitWebView* view);

 private:
  struct ClearWeakRef {
    void operator()(GWeakRef* ref) const;
  };
  void network_changed(bool available);

  std::string application_name_;
  RecoverablePage recoverable_;
  GObjectPtr<GNetworkMonitor> monitor_;
  gulong network_handler_ = 0;
  std::vector<std::unique_ptr<GWeakRef, ClearWeakRef>> views_;
};

}  // namespace larkmoor::platform::gtk
