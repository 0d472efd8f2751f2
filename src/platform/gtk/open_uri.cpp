/*
 * Starts another application on a URI without blocking and reports the outcome through one
 * callback. launch_uri first builds a launch context carrying the cache setting, then either
 * leaves the choice of handler to GIO or has find_application turn the given name into a GAppInfo.
 * Both asynchronous launches end in a lambda that takes back the boxed callback and passes it what
 * outcome makes of GIO's answer.
 */
#include "platform/gtk/open_uri.hpp"

#include <gdk/gdk.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <memory>
#include <utility>

#include "platform/gtk/gobject_ptr.hpp"

namespace larkmoor::platform::gtk {
namespace {

using Started = std::function<void(Result<>)>;

// Takes ownership of `raw_error`, which may be null, and frees it on both paths. find_application
// also uses it, with FALSE, to turn a GError into this program's error type.
Result<> outcome(gboolean launched, GError* raw_error) {
  const GErrorPtr error(raw_error);
  if (launched == FALSE) {
    return fail(ErrorCode::kUnavailable, error ? error->message : "the application could not be started");
  }
  return {};
}

// The launch context tells the desktop which display to start on and lets it show start-up feedback.
GObjectPtr<GAppLaunchContext> launch_context(const std::optional<std::string>& cache_setting) {
  GdkDisplay* display = gdk_display_get_default();
  GObjectPtr<GAppLaunchContext> context(
      display == nullptr ? g_app_launch_context_new()
                         : G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display)));
  if (cache_setting) {
    g_app_launch_context_setenv(context.get(), "XDG_CACHE_HOME", cache_setting->c_str());
  } else {
    // Without this the child would inherit whatever XDG_CACHE_HOME this process runs with.
    g_app_launch_context_unsetenv(context.get(), "XDG_CACHE_HOME");
  }
  return context;
}

// A desktop entry by its ID ("firefox-esr" or "firefox-esr.desktop"), else a program on the search path.
// Names with a slash are neither: a page must not name arbitrary files to run.
Result<GObjectPtr<GAppInfo>> find_application(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) {
    return fail(ErrorCode::kNotFound, "no application named \"" + name + "\"");
  }
  const std::string id = name.ends_with(".desktop") ? name : name + ".desktop";
  if (GDesktopAppInfo* entry = g_desktop_app_info_new(id.c_str())) {
    return GObjectPtr<GAppInfo>(G_APP_INFO(entry));
  }
  const GCharPtr program(g_find_program_in_path(name.c_str()));
  // The search uses the name as given, without the ".desktop" added for the entry lookup.
  if (!program) {
    return fail(ErrorCode::kNotFound, "no application named \"" + name + "\"");
  }
  // The command line is parsed like a shell's and "%" starts a field code: quote the path, double its "%".
  const GCharPtr quoted(g_shell_quote(program.get()));
  std::string command;
  for (const char* c = quoted.get(); *c != '\0'; ++c) {
    command += *c == '%' ? std::string("%%") : std::string(1, *c);
  }
  // Added after the quoting so that GIO still sees a field code and puts the URI there: /opt/a%b
  // becomes '/opt/a%%b' %u.
  command += " %u";
  GError* raw_error = nullptr;
  GAppInfo* info = g_app_info_create_from_commandline(command.c_str(), name.c_str(),
                                                      G_APP_INFO_CREATE_SUPPORTS_URIS, &raw_error);
  if (info == nullptr) {
    return std::unexpected(outcome(FALSE, raw_error).error());
  }
  return GObjectPtr<GAppInfo>(info);
}

}  // namespace

void launch_uri(const std::string& uri, const std::optional<std::string>& application,
                const std::optional<std::string>& cache_setting, Started started) {
  auto context = launch_context(cache_setting);
  // GIO's callback is a plain function with one pointer, so `started` travels on the heap.
  // Ownership passes to the lambda at release(); on the early return below the box frees itself.
  auto box = std::make_unique<Started>(std::move(started));
  if (!application) {
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), context.get(), nullptr,
        +[](GObject*, GAsyncResult* result, gpointer data) {
          const std::unique_ptr<Started> report(static_cast<Started*>(data));
          GError* error = nullptr;
          const gboolean launched = g_app_info_launch_default_for_uri_finish(result, &error);
          (*report)(outcome(launched, error));
        },
        box.release());
    return;
  }
  auto info = find_application(*application);
  // Here `started` runs before launch_uri returns, unlike after a launch, where it runs later from
  // the main loop.
  if (!info) {
    (*box)(std::unexpected(info.error()));
    return;
  }
  // GList holds non-const pointers, hence the copy; the list is a single node on the stack and
  // must not be freed.
  std::string text = uri;
  GList uris{text.data(), nullptr, nullptr};
  g_app_info_launch_uris_async(
      info->get(), &uris, context.get(), nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<Started> report(static_cast<Started*>(data));
        GError* error = nullptr;
        const gboolean launched = g_app_info_launch_uris_finish(G_APP_INFO(source), result, &error);
        (*report)(outcome(launched, error));
      },
      box.release());
}

}  // namespace larkmoor::platform::gtk
