#include "plugins/core/tray_plugin.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <utility>

#include "bridge/command_args.hpp"
#include "plugins/core/command_table.hpp"
#include "plugins/core/image_plugin.hpp"
#include "plugins/core/menu_plugin.hpp"
#include "plugins/core/path_plugin.hpp"

namespace larkmoor {
namespace {

using platform::PageMenuEntry;
using platform::PageTray;
using platform::Platform;

class TrayIcon;

// The page-made tray icons by id. Main thread only.
struct Trays {
  std::map<std::string, std::shared_ptr<TrayIcon>, std::less<>> by_id;
  std::uint64_t made = 0;
};

class TrayIcon final : public Resource {
 public:
  explicit TrayIcon(std::string made_by) : webview(std::move(made_by)) {}
  [[nodiscard]] std::string_view kind() const override { return "tray"; }
  void close() override { on_close(); }

  const std::string webview;
  std::uint32_t rid = 0;
  PageTray state;                  // main thread only
  std::function<void()> on_close;  // set once, before the icon joins its table
};

using TrayPtr = std::shared_ptr<TrayIcon>;

ipc::InvokeResponse failed(const std::string& message) {
  return ipc::invoke_error(message);
}

std::string menu_attachment(std::string_view id) {
  return "tray " + std::string(id);
}

// Whether `tray` is the icon on the desktop under its id (and not one removed, whose id a newer icon took).
bool is_shown(const Trays& trays, const TrayIcon& tray) {
  const auto found = trays.by_id.find(tray.state.id);
  return found != trays.by_id.end() && found->second.get() == &tray;
}

// Takes the icon off the desktop and forgets it; with `only`, just when that icon is the one under `id`.
// Main thread.
void remove_tray(Platform& platform, Trays& trays, MenuStore& menus, std::string_view id,
                 const TrayIcon* only = nullptr) {
  if (const auto found = trays.by_id.find(id);
      found != trays.by_id.end() && (only == nullptr || found->second.get() == only)) {
    trays.by_id.erase(found);
    menus.detach(menu_attachment(id));
    platform.remove_page_tray(id);
  }
}

// The optional Menu (or Submenu) "menu" a tray icon shows.
std::expected<std::shared_ptr<MenuNode>, std::string> tray_menu_argument(App& app, const CommandCall& call) {
  auto menu = resource_argument<MenuNode>(app, call, "menu", "menu", false);
  if (menu && *menu != nullptr && !(*menu)->holds_items()) {
    return std::unexpected(invalid_args(call, "menu", "expected a Menu"));
  }
  return menu;
}

// A change to one tray icon, made on the main thread and handed to the platform; answers with its result.
using Change = std::function<void(PageTray&)>;

class TrayCommands : public std::enable_shared_from_this<TrayCommands> {
 public:
  explicit TrayCommands(std::shared_ptr<MenuStore> menus) : menus_(std::move(menus)) {}

  // A command on the tray icon "rid": `parse` reads its arguments on the worker and gives the change.
  CommandFunction on_tray(std::function<std::expected<Change, std::string>(App&, const CommandCall&)> parse) {
    return [this, parse](App& app, CommandCall call) {
      auto tray = tray_argument(app, call);
      auto change = tray ? parse(app, call) : std::unexpected(tray.error());
      if (!change) {
        call.respond(failed(change.error()));
        return;
      }
      update(app, *tray, std::move(call.respond),
             [change = *std::move(change)](const TrayPtr& shown) -> std::expected<void, std::string> {
               change(shown->state);
               return {};
             });
    };
  }

  // On the main thread: `step` changes the tray, which then goes to the platform whole; answers with the
  // outcome, or that the icon has been removed meanwhile.
  void update(App& app, TrayPtr tray, std::function<void(ipc::InvokeResponse)> respond,
              std::function<std::expected<void, std::string>(const TrayPtr&)> step) {
    Platform& platform = app.platform();
    platform.post_to_main_thread([self = shared_from_this(), this, &platform,
                                  handler = menus_->activation_handler(app), tray = std::move(tray),
                                  step = std::move(step), respond = std::move(respond)] {
      if (!is_shown(trays_, *tray)) {
        respond(failed("the tray icon " + tray->state.id + " was removed"));
        return;
      }
      auto stepped = step(tray);
      auto set = stepped ? platform.set_page_tray(tray->state, handler)
                         : fail(ErrorCode::kInvalidArgument, stepped.error());
      respond(set ? ok(nullptr) : failed(set.error().message));
    });
  }

  void make(App& app, CommandCall call) {
    auto id = optional_argument<std::string>(call, "id");
    auto icon = id ? optional_image_argument(app, call, "icon") : std::unexpected(id.error());
    auto tooltip = icon ? optional_argument<std::string>(call, "tooltip") : std::unexpected(icon.error());
    auto title = tooltip ? optional_argument<std::string>(call, "title") : std::unexpected(tooltip.error());
    auto menu = title ? tray_menu_argument(app, call) : std::unexpected(title.error());
    if (!menu) {
      call.respond(failed(menu.error()));
      return;
    }
    Platform& platform = app.platform();
    PageTray state;
    state.id = id->value_or("");
    state.icon = *std::move(icon);
    state.tooltip = tooltip->value_or("");
    state.title = title->value_or("");
    platform.post_to_main_thread([self = shared_from_this(), this, &app, &platform, state = std::move(state),
                                  menu = *menu, webview = call.webview_label,
                                  respond = std::move(call.respond)]() mutable {
      if (state.id.empty()) {
        state.id = "tray-" + std::to_string(++trays_.made);
      }
      if (trays_.by_id.contains(state.id)) {
        respond(failed("a tray icon with id " + state.id + " exists"));
        return;
      }
      auto tray = std::make_shared<TrayIcon>(webview);
      tray->on_close = [weak = weak_from_this(), &platform, id = state.id, icon = tray.get()] {
        platform.post_to_main_thread([weak, &platform, id, icon] {
          if (const auto commands = weak.lock()) {
            remove_tray(platform, commands->trays_, *commands->menus_, id, icon);
          }
        });
      };
      tray->state = std::move(state);
      trays_.by_id.emplace(tray->state.id, tray);
      auto shown = menu ? show_menu(app, tray, menu) : std::expected<void, std::string>();
      auto set = shown ? platform.set_page_tray(tray->state, menus_->activation_handler(app))
                       : fail(ErrorCode::kInvalidArgument, shown.error());
      auto rid = set ? app.resources(webview).add(tray) : std::unexpected(set.error());
      if (!rid) {
        remove_tray(platform, trays_, *menus_, tray->state.id);
        respond(failed(rid.error().message));
        return;
      }
      tray->rid = *rid;
      respond(ok({{"rid", *rid}, {"id", tray->state.id}}));
    });
  }

  // Attaches `menu` to the tray: its entries now, and the icon shown again whenever it changes. Main thread.
  std::expected<void, std::string> show_menu(App& app, const TrayPtr& tray, std::shared_ptr<MenuNode> menu) {
    Platform& platform = app.platform();
    std::weak_ptr<TrayIcon> weak = tray;
    // Weak both ways: the store keeps this function, and the tray keeps neither the store nor these commands.
    auto shown = [commands = weak_from_this(), &platform, weak,
                  handler = menus_->activation_handler(app)](std::vector<PageMenuEntry> entries) {
      platform.post_to_main_thread(
          [commands, &platform, weak, handler, entries = std::move(entries)]() mutable {
            const TrayPtr shown_tray = weak.lock();
            const auto self = commands.lock();
            if (shown_tray != nullptr && self != nullptr && is_shown(self->trays_, *shown_tray)) {
              shown_tray->state.menu = std::move(entries);
              (void)platform.set_page_tray(shown_tray->state, handler);  // a refresh; the page saw the first
            }
          });
    };
    return menus_->attach(
        menu_attachment(tray->state.id), std::move(menu),
        [&](std::vector<PageMenuEntry> entries) { tray->state.menu = std::move(entries); }, std::move(shown));
  }

  void set_menu(App& app, CommandCall call) {
    auto tray = tray_argument(app, call);
    auto menu = tray ? tray_menu_argument(app, call) : std::unexpected(tray.error());
    if (!menu) {
      call.respond(failed(menu.error()));
      return;
    }
    update(app, *tray, std::move(call.respond),
           [this, &app, menu = *menu](const TrayPtr& shown) -> std::expected<void, std::string> {
             if (menu) {
               return show_menu(app, shown, menu);
             }
             menus_->detach(menu_attachment(shown->state.id));
             shown->state.menu.clear();
             return {};
           });
  }

  // get_by_id and remove_by_id: on the main thread, where the table of trays lives.
  CommandFunction by_id(
      std::function<ipc::InvokeResponse(App&, const std::string& webview, const std::string& id)> work) {
    return [work](App& app, CommandCall call) {
      auto id = argument<std::string>(call, "id");
      if (!id) {
        call.respond(failed(id.error()));
        return;
      }
      app.platform().post_to_main_thread(
          [&app, work, id = *id, webview = call.webview_label, respond = std::move(call.respond)] {
            respond(work(app, webview, id));
          });
    };
  }

  ipc::InvokeResponse get_by_id(const std::string& webview, const std::string& id) const {
    const auto found = trays_.by_id.find(id);
    return ok(found != trays_.by_id.end() && found->second->webview == webview
                  ? nlohmann::json(found->second->rid)
                  : nlohmann::json());
  }

  ipc::InvokeResponse remove_by_id(App& app, const std::string& webview, const std::string& id) {
    const auto found = trays_.by_id.find(id);
    if (found != trays_.by_id.end() && found->second->webview == webview) {
      const std::uint32_t rid = found->second->rid;
      remove_tray(app.platform(), trays_, *menus_, id);
      (void)app.resources(webview).close(rid);  // its own removal finds nothing left to do
    }
    return ok(nullptr);
  }

 private:
  static std::expected<TrayPtr, std::string> tray_argument(App& app, const CommandCall& call) {
    return resource_argument<TrayIcon>(app, call, "rid", "tray");
  }

  std::shared_ptr<MenuStore> menus_;
  Trays trays_;
};

// A change that sets one field from the argument `key` of type T (null clears it to `cleared`).
template <typename T>
std::function<std::expected<Change, std::string>(App&, const CommandCall&)> set_field(std::string_view key,
                                                                                      T PageTray::*field,
                                                                                      T cleared) {
  return [key, field, cleared](App&, const CommandCall& call) -> std::expected<Change, std::string> {
    auto value = optional_argument<T>(call, key);
    if (!value) {
      return std::unexpected(value.error());
    }
    return [field, value = value->value_or(cleared)](PageTray& tray) { tray.*field = value; };
  };
}

// Template images are a macOS notion: the flag is read and has no effect on Linux.
std::expected<Change, std::string> as_template(App&, const CommandCall& call) {
  auto flag = argument<bool>(call, "asTemplate");
  if (!flag) {
    return std::unexpected(flag.error());
  }
  return [](PageTray&) {};
}

std::expected<Change, std::string> set_icon(App& app, const CommandCall& call) {
  auto icon = optional_image_argument(app, call, "icon");
  if (!icon) {
    return std::unexpected(icon.error());
  }
  return [icon = *std::move(icon)](PageTray& tray) { tray.icon = icon; };
}

// Whether `path` itself (not a link to it) is a folder of this user's that nobody else may enter, as the
// folder the icon goes to by default is: other programs must not swap the image the panel reads.
bool private_folder(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid() &&
         (status.st_mode & 0777) == 0700;
}

// Where the icon's image file is written: an existing folder inside one the path plugin names, private to
// the user.
std::expected<Change, std::string> set_temp_dir_path(App& app, const CommandCall& call) {
  auto path = optional_argument<std::string>(call, "path");
  if (!path) {
    return std::unexpected(path.error());
  }
  if (*path) {
    const std::vector<std::string> folders =
        nameable_directories(app.platform(), app.context().config.identifier);
    if (!std::filesystem::path(**path).is_absolute() || !inside_any(**path, folders, FileKind::kFolder)) {
      return std::unexpected(
          invalid_args(call, "path", "an existing folder inside one that path|resolve_directory names"));
    }
    if (!private_folder(**path)) {
      return std::unexpected(
          invalid_args(call, "path", "a folder of the user's own with mode 0700, not a link to one"));
    }
  }
  return [directory = path->value_or("")](PageTray& tray) { tray.icon_directory = directory; };
}

}  // namespace

std::unique_ptr<Plugin> make_tray_plugin(std::shared_ptr<MenuStore> menus) {
  auto commands = std::make_shared<TrayCommands>(std::move(menus));
  TrayCommands& tray = *commands;
  const auto keep_alive = [commands](CommandFunction function) {
    return [commands, function = std::move(function)](App& app, CommandCall call) {
      function(app, std::move(call));
    };
  };
  return std::make_unique<CommandTablePlugin>(
      "tray",
      std::map<std::string, CommandFunction, std::less<>>{
          {"new", keep_alive([&tray](App& app, CommandCall call) { tray.make(app, std::move(call)); })},
          {"get_by_id",
           keep_alive(tray.by_id([&tray](App&, const std::string& webview, const std::string& id) {
             return tray.get_by_id(webview, id);
           }))},
          {"remove_by_id",
           keep_alive(tray.by_id([&tray](App& app, const std::string& webview, const std::string& id) {
             return tray.remove_by_id(app, webview, id);
           }))},
          {"set_menu",
           keep_alive([&tray](App& app, CommandCall call) { tray.set_menu(app, std::move(call)); })},
          {"set_icon", keep_alive(tray.on_tray(set_icon))},
          {"set_icon_with_as_template", keep_alive(tray.on_tray([](App& app, const CommandCall& call) {
             auto flag = as_template(app, call);
             return flag ? set_icon(app, call) : std::unexpected(flag.error());
           }))},
          {"set_icon_as_template", keep_alive(tray.on_tray(as_template))},
          {"set_tooltip",
           keep_alive(tray.on_tray(set_field<std::string>("tooltip", &PageTray::tooltip, "")))},
          {"set_title", keep_alive(tray.on_tray(set_field<std::string>("title", &PageTray::title, "")))},
          {"set_visible",
           keep_alive(tray.on_tray([](App&, const CommandCall& call) -> std::expected<Change, std::string> {
             auto visible = argument<bool>(call, "visible");
             if (!visible) {
               return std::unexpected(visible.error());
             }
             return [visible = *visible](PageTray& state) { state.visible = visible; };
           }))},
          {"set_temp_dir_path", keep_alive(tray.on_tray(set_temp_dir_path))},
          // Whether a primary click opens the menu is the panel's choice with StatusNotifierItems.
          {"set_show_menu_on_left_click",
           keep_alive(tray.on_tray([](App&, const CommandCall& call) -> std::expected<Change, std::string> {
             auto on_left = argument<bool>(call, "onLeft");
             if (!on_left) {
               return std::unexpected(on_left.error());
             }
             return [](PageTray&) {};
           }))},
      });
}

}  // namespace larkmoor
