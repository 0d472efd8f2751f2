#include "platform/gtk/tray.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <glib/gstdio.h>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/page_menus.hpp"

namespace larkmoor::platform::gtk {
namespace {

struct Entry {
  std::string id;
  std::function<void(const std::string&)> on_menu_event;
};

bool is_private_directory(const char* path) {
  struct stat info {};
  return lstat(path, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
         (info.st_mode & 0777) == 0700;
}

// The indicator names its image by icon name inside a theme path, so the image is written as a PNG into a
// directory of the application's own under the user's runtime directory: one fixed place, rewritten at each
// start, so that runs ended by a signal leave no trail of copies behind. Every program of the user's shares
// that directory, and a "larkmoor" there that is a link, someone else's or open to others is not ours to
// write into: then the icon goes to a private temporary directory of this run.
Result<GCharPtr> icon_directory() {
  GCharPtr directory(g_build_filename(g_get_user_runtime_dir(), "larkmoor", nullptr));
  if (g_mkdir_with_parents(directory.get(), 0700) == 0 && is_private_directory(directory.get())) {
    return directory;
  }
  GError* raw_error = nullptr;
  GCharPtr temporary(g_dir_make_tmp("larkmoor-XXXXXX", &raw_error));
  if (!temporary) {
    GErrorPtr error(raw_error);
    return fail(ErrorCode::kUnavailable,
                std::string("cannot create a directory for the tray icon: ") + error->message);
  }
  return temporary;
}

// AppIndicator's stand-in on desktops without a StatusNotifier host (a GtkStatusIcon) looks for the icon's
// folder in the default icon theme's search path, and its loop reads past the end of that path when the
// folder is not in it. The folder is put there first, so that the search always ends on it.
void add_to_icon_search_path(const char* directory) {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  gchar** path = nullptr;
  gint count = 0;
  gtk_icon_theme_get_search_path(theme, &path, &count);
  bool present = false;
  for (gint i = 0; i < count && !present; ++i) {
    present = g_strcmp0(path[i], directory) == 0;
  }
  g_strfreev(path);
  if (!present) {
    gtk_icon_theme_append_search_path(theme, directory);
  }
}

// Writes `image` as `<name>.png` into `directory`, or into the private icon directory when that is empty;
// answers (directory, icon name).
Result<std::pair<std::string, std::string>> write_icon(const RgbaImage& image, const std::string& name,
                                                       const std::string& chosen_directory = {}) {
  Result<GCharPtr> found = chosen_directory.empty()
                               ? icon_directory()
                               : Result<GCharPtr>(GCharPtr(g_strdup(chosen_directory.c_str())));
  // A chosen folder was checked when it was chosen; it must still be private now that it is written to.
  if (found && !chosen_directory.empty() && !is_private_directory(chosen_directory.c_str())) {
    return fail(ErrorCode::kPermissionDenied,
                "the tray icon's folder " + chosen_directory + " is no longer private to the user");
  }
  if (!found) {
    return std::unexpected(found.error());
  }
  const GCharPtr& directory = *found;
  GBytesPtr bytes(g_bytes_new(image.pixels.data(), image.pixels.size()));
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                         image.width, image.height, image.width * 4));
  gchar* raw_png = nullptr;
  gsize png_size = 0;
  GError* raw_error = nullptr;
  const GCharPtr path(g_build_filename(directory.get(), (name + ".png").c_str(), nullptr));
  // Saved to memory first and then replaced in one rename, so that a panel never reads half an image.
  const bool written =
      gdk_pixbuf_save_to_buffer(pixbuf.get(), &raw_png, &png_size, "png", &raw_error, nullptr) &&
      g_file_set_contents(path.get(), raw_png, static_cast<gssize>(png_size), &raw_error);
  const GCharPtr png(raw_png);
  if (!written) {
    GErrorPtr error(raw_error);
    return fail(ErrorCode::kUnavailable, std::string("cannot write the tray icon: ") + error->message);
  }
  add_to_icon_search_path(directory.get());
  return std::pair{std::string(directory.get()), name};
}

// libayatana-appindicator 0.5.93 (Debian 13) deprecates the whole AppIndicator API in favour of a GIO
// successor that neither Debian 12 nor 13 ships; until then this is the one constructor there is.
AppIndicator* new_indicator(const std::string& id) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return app_indicator_new(id.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace

Result<> create_status_notifier(TraySettings settings) {
  const std::string id = "larkmoor-tray-" + std::to_string(getpid());
  AppIndicator* indicator = new_indicator(id);
  if (indicator == nullptr) {
    return fail(ErrorCode::kUnavailable, "the tray icon could not be created");
  }
  if (settings.icon) {
    auto icon = write_icon(*settings.icon, "larkmoor-tray");
    if (!icon) {
      g_object_unref(indicator);
      return std::unexpected(icon.error());
    }
    app_indicator_set_icon_theme_path(indicator, icon->first.c_str());
    app_indicator_set_icon_full(indicator, icon->second.c_str(), "");
  }

  GtkWidget* menu = gtk_menu_new();
  for (const TrayMenuItem& item : settings.menu) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item.label.c_str());
    gtk_widget_set_sensitive(entry, item.enabled ? TRUE : FALSE);
    g_signal_connect_data(
        entry, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
          const auto* activated = static_cast<Entry*>(data);
          if (activated->on_menu_event) {
            activated->on_menu_event(activated->id);
          }
        }),
        std::make_unique<Entry>(Entry{item.id, settings.on_menu_event}).release(),
        +[](gpointer data, GClosure*) { std::unique_ptr<Entry>(static_cast<Entry*>(data)); },
        G_CONNECT_DEFAULT);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
  }
  gtk_widget_show_all(menu);
  // The indicator takes its own reference on the menu; panels open it on a secondary click.
  app_indicator_set_menu(indicator, GTK_MENU(menu));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  // Kept, on purpose, until the process ends: the shell never removes its tray icon.
  return {};
}

PageTrays::~PageTrays() {
  for (const auto& [id, entry] : indicators_) {
    if (!entry.icon_file.empty()) {
      g_unlink(entry.icon_file.c_str());
    }
  }
}

Result<> PageTrays::set(const PageTray& tray, const PageMenuHandler& handler) {
  auto found = indicators_.find(tray.id);
  if (found == indicators_.end()) {
    const std::string name = "larkmoor-tray-" + std::to_string(getpid()) + "-" + std::to_string(++made_);
    GObjectPtr<AppIndicator> made(new_indicator(name));
    if (!made) {
      return fail(ErrorCode::kUnavailable, "the tray icon could not be created");
    }
    found = indicators_.emplace(tray.id, Indicator{std::move(made), {}}).first;
  }
  Indicator& entry = found->second;
  AppIndicator* indicator = entry.indicator.get();
  std::string shown_icon;
  if (tray.icon) {
    auto icon = write_icon(
        *tray.icon, "larkmoor-tray-icon-" + std::to_string(getpid()) + "-" + std::to_string(++icons_written_),
        tray.icon_directory);
    if (!icon) {
      return std::unexpected(icon.error());  // the icon keeps the image it had
    }
    shown_icon = icon->first + "/" + icon->second + ".png";
    app_indicator_set_icon_theme_path(indicator, icon->first.c_str());
    // AppIndicator has no tooltip; the icon's description is what panels read out or show for it.
    app_indicator_set_icon_full(indicator, icon->second.c_str(), tray.tooltip.c_str());
  } else {
    app_indicator_set_icon_full(indicator, "", tray.tooltip.c_str());
  }
  if (!entry.icon_file.empty()) {
    g_unlink(entry.icon_file.c_str());
  }
  entry.icon_file = std::move(shown_icon);
  app_indicator_set_title(indicator, tray.title.c_str());
  // The indicator takes its own reference on the menu and lets go of the one before.
  app_indicator_set_menu(indicator, GTK_MENU(build_page_menu(app_, tray.menu, handler)));
  app_indicator_set_status(indicator,
                           tray.visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
  return {};
}

void PageTrays::remove(std::string_view id) {
  const auto found = indicators_.find(id);
  if (found == indicators_.end()) {
    return;
  }
  app_indicator_set_status(found->second.indicator.get(), APP_INDICATOR_STATUS_PASSIVE);
  if (!found->second.icon_file.empty()) {
    g_unlink(found->second.icon_file.c_str());
  }
  indicators_.erase(found);
}

}  // namespace larkmoor::platform::gtk
