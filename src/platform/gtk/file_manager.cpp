/*
 * Asks the desktop's file manager over D-Bus to show one file. A missing bus or a path that has no
 * URI is reported through `started` before the function returns. Otherwise the outcome comes later
 * from the main loop, when the reply, an error or the timeout arrives.
 */
#include "platform/gtk/file_manager.hpp"

#include <gio/gio.h>

#include <memory>
#include <utility>

#include "platform/gtk/gobject_ptr.hpp"

namespace larkmoor::platform::gtk {
namespace {

constexpr const char* kService = "org.freedesktop.FileManager1";
constexpr const char* kPath = "/org/freedesktop/FileManager1";
constexpr const char* kInterface = "org.freedesktop.FileManager1";

}  // namespace

void show_in_file_manager(GDBusConnection* bus, const std::string& path,
                          std::function<void(Result<>)> started) {
  if (bus == nullptr) {
    started(fail(ErrorCode::kUnavailable, "no session bus"));
    return;
  }
  GError* raw_error = nullptr;
  const GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, &raw_error));
  const GErrorPtr error(raw_error);
  if (!uri) {
    started(fail(ErrorCode::kInvalidArgument, error ? error->message : "not an absolute path"));
    return;
  }
  const gchar* uris[] = {uri.get(), nullptr};
  // No startup id: the file manager raises its window as any launch from the desktop would.
  g_dbus_connection_call(
      bus, kService, kPath, kInterface, "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kFileManagerTimeoutMs, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the callback that was released into the call's user data, so it is freed
        // after either outcome.
        const std::unique_ptr<std::function<void(Result<>)>> done(
            static_cast<std::function<void(Result<>)>*>(data));
        GError* raw = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
        const GErrorPtr failure(raw);
        if (reply != nullptr) {
          g_variant_unref(reply);
          (*done)({});
          return;
        }
        (*done)(
            fail(ErrorCode::kUnavailable, failure ? failure->message : "the file manager did not answer"));
      },
      std::make_unique<std::function<void(Result<>)>>(std::move(started)).release());
}

}  // namespace larkmoor::platform::gtk
