#include "platform/gtk/gtk_platform.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gtk/activation.hpp"
#include "platform/gtk/administrator.hpp"
#include "platform/gtk/application_menu.hpp"
#include "platform/gtk/browser_keys.hpp"
#include "platform/gtk/cache_home.hpp"
#include "platform/gtk/capture_indicator.hpp"
#include "platform/gtk/closing.hpp"
#include "platform/gtk/compositing.hpp"
#include "platform/gtk/display_choice.hpp"
#include "platform/gtk/downloads.hpp"
#include "platform/gtk/dropped_links.hpp"
#include "platform/gtk/early_fonts.hpp"
#include "platform/gtk/engine_notifications.hpp"
#include "platform/gtk/file_manager.hpp"
#include "platform/gtk/find_bar.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/history_keys.hpp"
#include "platform/gtk/hot_keys.hpp"
#include "platform/gtk/image_decoding.hpp"
#include "platform/gtk/key_order.hpp"
#include "platform/gtk/monitors.hpp"
#include "platform/gtk/new_window_requests.hpp"
#include "platform/gtk/notifications.hpp"
#include "platform/gtk/open_uri.hpp"
#include "platform/gtk/page_menus.hpp"
#include "platform/gtk/page_recovery.hpp"
#include "platform/gtk/page_windows.hpp"
#include "platform/gtk/permission_requests.hpp"
#include "platform/gtk/product_notification_script.hpp"
#include "platform/gtk/sandbox.hpp"
#include "platform/gtk/sandbox_notice.hpp"
#include "platform/gtk/scheme_requests.hpp"
#include "platform/gtk/spelling_on_focus.hpp"
#include "platform/gtk/standard_directories.hpp"
#include "platform/gtk/top_document_input.hpp"
#include "platform/gtk/translations.hpp"
#include "platform/gtk/tray.hpp"
#include "platform/gtk/user_prompt.hpp"
#include "platform/gtk/website_data.hpp"
#include "platform/gtk/window_signals.hpp"
#include "platform/gtk/zoom.hpp"

namespace larkmoor::platform {
namespace gtk {
namespace {

// Work for the main loop. Once the loop has ended, queued work is not run (what it would touch may be gone);
// the GSource frees it unrun. Copies share the one queue, so a responder may keep one beyond the platform.
class MainQueue {
 public:
  // Always queues, whichever thread calls, even the main thread itself: a task never runs inside its poster.
  void post(std::function<void()> task) const { attach(g_idle_source_new(), std::move(task)); }
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) const {
    attach(
        g_timeout_source_new(static_cast<guint>(std::max<std::chrono::milliseconds::rep>(0, delay.count()))),
        std::move(task));
  }
  void end() const { ended_->store(true); }

 private:
  void attach(GSource* source, std::function<void()> task) const {
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_task, std::make_unique<Task>(Task{std::move(task), ended_}).release(),
                          delete_task);
    g_source_attach(source, nullptr);
    g_source_unref(source);
  }

  // Holds the flag by shared_ptr because a Task can outlive the MainQueue that posted it.
  struct Task {
    std::function<void()> run;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  static gboolean run_task(gpointer data) {
    const auto* task = static_cast<Task*>(data);
    if (!task->ended->load()) {
      task->run();
    }
    // Removing the source makes each task run at most once and triggers delete_task.
    return G_SOURCE_REMOVE;
  }
  // Wraps the pointer in a temporary unique_ptr, which deletes the Task at the end of the
  // statement.
  static void delete_task(gpointer data) { std::unique_ptr<Task>(static_cast<Task*>(data)); }

  // Atomic because end() runs on the main thread while other threads may be holding copies.
  // Copying a MainQueue copies this pointer, not the flag.
  std::shared_ptr<std::atomic<bool>> ended_ = std::make_shared<std::atomic<bool>>(false);
};

// The text of a posted value, as far as its length and the budget allow. A string's length is read before
// it is copied out of the engine, and that much of the budget taken first; anything else is converted to
// text first.
struct PostedText {
  std::string text = {};
  bool too_long = false;
  bool over_capacity = false;
};
PostedText posted_text(JSCValue* value, std::size_t limit, ByteReservation& reservation) {
  const bool is_string = jsc_value_is_string(value);
  std::size_t measured = 0;
  if (is_string) {
    GObjectPtr<JSCValue> length(jsc_value_object_get_property(value, "length"));
    const double units = length ? jsc_value_to_double(length.get()) : -1;
    if (!(units >= 0) || units > static_cast<double>(limit)) {
      return {.too_long = true};
    }
    measured = static_cast<std::size_t>(units);
    if (!reservation.take(measured)) {
      return {.over_capacity = true};
    }
  }
  GCharPtr text(jsc_value_to_string(value));
  const std::string_view view = text ? text.get() : "";
  // A string was measured already; only a converted value's text still has to be.
  if (!is_string &&
      g_utf8_strlen(view.data(), static_cast<gssize>(view.size())) > static_cast<glong>(limit)) {
    return {.too_long = true};
  }
  // UTF-8 may take more bytes than the string had code units.
  if (view.size() > measured && !reservation.take(view.size() - measured)) {
    reservation.release_all();
    return {.over_capacity = true};
  }
  return {.text = std::string(view)};
}

// The height the window adds above its web view: the menu bar's. Not the window's height less the view's:
// where GTK draws the decorations itself (Wayland), that difference has the title bar and the shadow in it
// too, which a window's default size leaves out.
int menu_bar_height(GtkWindow* window) {
  int height = 0;
  gtk_container_forall(
      GTK_CONTAINER(window),
      +[](GtkWidget* child, gpointer data) {
        if (GTK_IS_MENU_BAR(child) && gtk_widget_get_visible(child)) {
          gtk_widget_get_preferred_height(child, static_cast<int*>(data), nullptr);
        }
      },
      &height);
  return std::max(0, height);
}

// Returns the bare error instead of a Result, so that the same helper serves functions returning
// Result<> and Result<WindowState>.
std::unexpected<Error> missing_window(std::string_view label) {
  return fail(ErrorCode::kNotFound, "no window labelled \"" + std::string(label) + "\"");
}

// Expects four bytes per pixel with no padding between rows: a 32 by 32 image has rows of 128
// bytes and 4096 bytes in all. g_bytes_new copies the pixels and the pixbuf keeps its own
// reference to that copy, so `image` may go away afterwards.
GObjectPtr<GdkPixbuf> pixbuf_from(const RgbaImage& image) {
  GBytesPtr bytes(g_bytes_new(image.pixels.data(), image.pixels.size()));
  return GObjectPtr<GdkPixbuf>(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                         image.width, image.height, image.width * 4));
}

class GtkPlatform final : public Platform {
 public:
  explicit GtkPlatform(std::span<char*> args) : args_(args), cache_home_(user_cache_home()) {}

  int run(EngineSetup setup, std::function<void()> on_ready,
          std::function<void(std::vector<std::string>)> on_command_line) override;
  void post_to_main_thread(std::function<void()> task) override { main_queue_.post(std::move(task)); }
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    main_queue_.post_after(delay, std::move(task));
  }
  bool request_exit(int status) override;
  bool request_quit(int status) override;

  Result<> create_window(const WindowSettings& settings) override;
  [[nodiscard]] bool has_window(std::string_view label) const override { return windows_.contains(label); }
  Result<> show(std::string_view label) override;
  Result<> unminimise(std::string_view label) override;
  Result<> focus(std::string_view label) override;
  Result<> navigate(std::string_view label, std::string_view url) override;
  Result<> evaluate_script(std::string_view label, std::string_view script) override;
  Result<> hide(std::string_view label) override;
  Result<> toggle_maximize(std::string_view label) override;
  [[nodiscard]] Result<WindowState> window_state(std::string_view label) const override;
  [[nodiscard]] std::vector<std::string> window_labels() const override { return order_; }
  Result<> register_hot_key(const HotKey& key, std::function<void(KeyState)> handler) override {
    return grab_hot_key(key, std::move(handler), [this] {
      if (!shortcut_portal_) {
        shortcut_portal_ = portal_offers_global_shortcuts();
      }
      return *shortcut_portal_;
    });
  }
  Result<> create_tray(TraySettings settings) override { return create_status_notifier(std::move(settings)); }
  void show_notification(DesktopNotification notification, std::function<void()> on_activated) override {
    notifications_.show(app_ ? g_application_get_dbus_connection(G_APPLICATION(app_.get())) : nullptr,
                        notification, std::move(on_activated));
  }
  void open_uri(std::string uri, std::optional<std::string> application,
                std::function<void(Result<>)> started) override {
    launch_uri(uri, application, cache_home_.user_setting, std::move(started));
  }
  void show_in_file_manager(std::string path, std::function<void(Result<>)> started) override {
    gtk::show_in_file_manager(app_ ? g_application_get_dbus_connection(G_APPLICATION(app_.get())) : nullptr,
                              path, std::move(started));
  }
  Result<> download_again(std::string_view label, std::string_view url) override {
    const Window* window = find(label);
    return window != nullptr ? Downloads::download_again(window->view, std::string(url))
                             : missing_window(label);
  }
  void run_as_administrator(std::vector<std::string> command, std::function<void(bool)> finished) override {
    run_with_pkexec(command, std::move(finished));
  }
  [[nodiscard]] std::optional<std::string> standard_directory(StandardDirectory which) const override {
    // GLib's answer is the shell's own cache folder; the user's is the one asked for.
    return which == StandardDirectory::kCache ? cache_home_.user_folder : find_standard_directory(which);
  }
  [[nodiscard]] std::vector<Monitor> monitors() const override { return list_monitors(); }
  [[nodiscard]] Result<Point> cursor_position() const override { return pointer_position(); }
  Result<> toggle_developer_tools(std::string_view label) override;
  [[nodiscard]] Result<RgbaImage> decode_image(std::span<const std::uint8_t> encoded) const override {
    return decode_png_or_jpeg(encoded);
  }
  Result<> set_menu_bar(std::vector<PageMenuEntry> menu, PageMenuHandler on_activated) override;
  Result<> popup_menu(std::string_view label, std::vector<PageMenuEntry> menu,
                      PageMenuHandler on_activated) override;
  Result<> set_page_tray(PageTray tray, PageMenuHandler on_activated) override;
  void remove_page_tray(std::string_view id) override {
    if (page_trays_) {
      page_trays_->remove(id);
    }
  }
  PromptId ask_user(std::string_view label, UserPrompt prompt,
                    std::function<void(PromptAnswer)> answered) override;
  void withdraw_prompt(PromptId prompt) override {
    if (const auto found = prompts_->find(prompt); found != prompts_->end()) {
      gtk_widget_destroy(found->second);  // its "destroy" answers and takes it off the map
    }
  }

 private:
  struct Window {
    GtkWindow* window;  // owned by GTK; the entry goes away on "destroy"
    WebKitWebView* view;
    GdkWindowState state = static_cast<GdkWindowState>(0);
    std::string committed_uri{};  // of the document the top frame last committed; empty before the first
    // A page window's: the label of the application's window that opened the first of its line, with which
    // it closes. Empty for the application's own windows.
    std::string opened_from{};
    // A page window the engine made for window.open: the application's window whose user scripts and message
    // handler its pages share (the engine gives it its opener's). Empty for every other window.
    std::string shares_scripts_of{};

    [[nodiscard]] bool iconified() const { return (state & GDK_WINDOW_STATE_ICONIFIED) != 0; }
  };

  void use_own_cache_folder() const;
  void start_engine();
  void report(WindowEvent::Kind kind, const std::string& label, std::string theme = {},
              std::string url = {}) const {
    if (setup_.on_window_event) {
      setup_.on_window_event(WindowEvent{kind, label, {}, {}, 1.0, std::move(theme), std::move(url)});
    }
  }
  void on_command_line(GApplicationCommandLine* command_line);
  Window* find(std::string_view label);
  void refresh_window_list();
  void connect_message_handler(WebKitUserContentManager* manager, const std::string& label);
  void track_committed_uri(WebKitWebView* view, const std::string& label);
  void give_page_engine_features(WebKitWebView* view, const std::string& label);
  // create_window, or a page window (related to the web view `related` when given), which gets none of the
  // application's scripts and handlers and is shown by its caller. Gives the new web view.
  Result<WebKitWebView*> open_window(const WindowSettings& settings, WebKitWebView* related,
                                     bool page_window);
  [[nodiscard]] bool opens_page_window(const std::string& label, const std::string& url, bool scripted);
  // A page window for window `label`, made related to `related` (window.open), or else for a link to `url`.
  WebKitWebView* open_page_window(const std::string& label, WebKitWebView* related, const std::string& url);
  void close_windows_opened_from(const std::string& label);
  [[nodiscard]] bool shares_scripts(const std::string& label) const;
  void initialize_notification_permissions();

  // The user data of a signal handler that acts on one window, found again by its label; freed with the
  // handler.
  struct LabelledTarget {
    // Not owned.
    GtkPlatform* platform;
    std::string label;
  };
  void connect_for_window(gpointer instance, const char* signal, GCallback callback,
                          const std::string& label);

  std::span<char*> args_;
  const CacheHome cache_home_;  // the user's, read before the shell gives itself one of its own
  MainQueue main_queue_;
  EngineSetup setup_;
  // The bytes that request bodies and message texts in flight hold together.
  std::shared_ptr<ByteBudget> budget_;
  std::function<void()> on_ready_;
  std::function<void(std::vector<std::string>)> on_command_line_;
  GObjectPtr<GtkApplication> app_;
  std::unique_ptr<MenuBar> menu_bar_;           // before app_ goes, which owns the actions that point into it
  std::unique_ptr<PageMenuBar> page_menu_bar_;  // made with the first page menu bar, as are page trays
  std::unique_ptr<PageTrays> page_trays_;
  GObjectPtr<WebKitWebContext> own_context_;  // a profile of our own, when the setup asks to keep data
  WebKitWebContext* context_ = nullptr;       // own_context_ or WebKit's default context
  std::unique_ptr<Downloads> downloads_;      // before the context goes
  bool primary_ = false;
  bool ready_ = false;
  int exit_status_ = 0;
  std::map<std::string, Window, std::less<>> windows_;
  std::vector<std::string> order_;
  std::uint64_t page_windows_made_ = 0;  // numbers their labels
  Notifications notifications_;
  // Whether the desktop portal binds system-wide shortcuts, once asked (start-up asks on a Wayland desktop).
  std::optional<bool> shortcut_portal_;
  // Made with the engine: brings back a page that crashed or could not load.
  std::unique_ptr<PageRecovery> page_recovery_;
  // Why web pages run without the engine's sandbox, until the first window has said so.
  std::optional<SandboxProblem> untold_sandbox_problem_;
  SandboxCheck sandbox_check_;  // runs from the platform's creation on, while the rest of start-up does
  bool software_gl_ = false;
  // The dialogs of ask_user still up. Shared with their "destroy" handlers, which may run after the platform
  // has gone, when GTK tears the last windows down.
  using PromptDialogs = std::map<PromptId, GtkWidget*>;
  std::shared_ptr<PromptDialogs> prompts_ = std::make_shared<PromptDialogs>();
  PromptId last_prompt_ = 0;
  // Made with the engine: asks the pages, and about running downloads, before a window closes or the
  // application quits.
  std::unique_ptr<Closing> closing_;
};

PromptId GtkPlatform::ask_user(std::string_view label, UserPrompt prompt,
                               std::function<void(PromptAnswer)> answered) {
  const Window* window = find(label);
  if (window == nullptr) {
    answered(PromptAnswer::kDismissed);
    return 0;
  }
  const PromptId id = ++last_prompt_;
  GtkWidget* dialog = ask_in_dialog(window->window, prompt, std::move(answered));
  prompts_->emplace(id, dialog);
  struct Entry {
    std::weak_ptr<PromptDialogs> dialogs;
    PromptId id;
  };
  g_signal_connect_data(
      dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        const auto* entry = static_cast<Entry*>(data);
        if (const auto dialogs = entry->dialogs.lock()) {
          dialogs->erase(entry->id);
        }
      }),
      std::make_unique<Entry>(Entry{prompts_, id}).release(),
      +[](gpointer data, GClosure*) { std::unique_ptr<Entry>(static_cast<Entry*>(data)); },
      G_CONNECT_DEFAULT);
  return id;
}

int GtkPlatform::run(EngineSetup setup, std::function<void()> on_ready,
                     std::function<void(std::vector<std::string>)> on_command_line) {
  setup_ = std::move(setup);
  on_ready_ = std::move(on_ready);
  on_command_line_ = std::move(on_command_line);
  const GCharPtr program(g_path_get_basename(args_.empty() ? "larkmoor" : args_[0]));
  g_set_prgname(program.get());
  g_set_application_name(setup_.application_name.c_str());
  use_own_cache_folder();  // before anything else of GLib's, GTK's or WebKit's looks for the cache folder
  start_reading_fonts();   // after: the reading keeps its font cache there

  // Before GApplication's startup opens the display.
  shortcut_portal_ = choose_display_backend(setup_.application_id.c_str());
  app_.reset(new_application(setup_.application_id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
  g_signal_connect(app_.get(), "startup", G_CALLBACK(+[](GApplication*, gpointer self) {
                     static_cast<GtkPlatform*>(self)->start_engine();
                   }),
                   this);
  g_signal_connect(app_.get(), "command-line",
                   G_CALLBACK(+[](GApplication*, GApplicationCommandLine* command_line, gpointer self) {
                     static_cast<GtkPlatform*>(self)->on_command_line(command_line);
                     return 0;
                   }),
                   this);
  const int status =
      g_application_run(G_APPLICATION(app_.get()), static_cast<int>(args_.size()), args_.data());
  main_queue_.end();
  // A later launch only hands its arguments over; its status is GApplication's. The primary instance ends
  // with the status it was asked to exit with, or 0 when its last window closed.
  return primary_ ? exit_status_ : status;
}

bool GtkPlatform::request_quit(int status) {
  if (!app_ || !primary_ || !closing_) {
    return false;
  }
  closing_->request_quit([this, status] { request_exit(status); });
  return true;
}

bool GtkPlatform::request_exit(int status) {
  // False before run() has made the application, and in a later launch that only forwarded its
  // arguments.
  if (!app_ || !primary_) {
    return false;
  }
  // Stored before quitting, because run() reads it once the loop has ended.
  exit_status_ = status;
  g_application_quit(G_APPLICATION(app_.get()));
  return true;
}

// The engine's folder inside the application's own cache folder, beside the website data's web cache (which
// belongs to the network process and stays out of the web processes' sight).
void GtkPlatform::use_own_cache_folder() const {
  const GCharPtr folder(
      g_build_filename(cache_home_.user_folder.c_str(), setup_.application_id.c_str(), "engine", nullptr));
  if (auto used = use_cache_folder(folder.get()); !used) {
    g_printerr("%s: web pages may see every application's cache (%s)\n", g_get_prgname(),
               used.error().message.c_str());
  }
}

void GtkPlatform::start_engine() {
  primary_ = true;
  if (setup_.website_data_folder) {
    own_context_ = persistent_web_context(*setup_.website_data_folder, cache_home_.user_folder);
    context_ = own_context_.get();
  } else {
    context_ = webkit_web_context_get_default();
  }
  downloads_ = std::make_unique<Downloads>(context_, setup_.on_download_request, setup_.on_download_finished);
  untold_sandbox_problem_ = sandbox_web_processes(context_, sandbox_check_);
  software_gl_ = gl_renders_in_software();
  page_recovery_ = std::make_unique<PageRecovery>(setup_.application_name, setup_.recoverable_page);
  closing_ = std::make_unique<Closing>(Closing::Hooks{[this] { return downloads_->running(); },
                                                      [this] {
                                                        std::vector<GtkWindow*> windows;
                                                        for (const std::string& label : order_) {
                                                          windows.push_back(windows_.at(label).window);
                                                        }
                                                        return windows;
                                                      }});
  budget_ = make_body_budget(setup_.max_request_bodies_in_flight);
  for (SchemeRoute& scheme : setup_.schemes) {
    register_scheme(
        context_, std::move(scheme),
        [queue = main_queue_](std::function<void()> task) { queue.post(std::move(task)); },
        setup_.max_request_body, budget_);
  }
  if (setup_.trusted_certificate) {
    const auto& [pem, host] = *setup_.trusted_certificate;
    GError* raw_error = nullptr;
    GObjectPtr<GTlsCertificate> certificate(g_tls_certificate_new_from_pem(pem.c_str(), -1, &raw_error));
    GErrorPtr error(raw_error);
    if (certificate) {
      webkit_web_context_allow_tls_certificate_for_host(context_, certificate.get(), host.c_str());
    } else {
      g_warning("trusted certificate for %s does not load: %s", host.c_str(), error->message);
    }
  }
  // Asked again before each new web process starts: every process must know the origins that may notify.
  g_signal_connect(context_, "initialize-notification-permissions",
                   G_CALLBACK(+[](WebKitWebContext*, gpointer self) {
                     static_cast<GtkPlatform*>(self)->initialize_notification_permissions();
                   }),
                   this);
  if (setup_.default_icon) {
    gtk_window_set_default_icon(pixbuf_from(*setup_.default_icon).get());
  }
  const auto theme_changed = +[](GObject*, GParamSpec*, gpointer self) {
    const auto* platform = static_cast<GtkPlatform*>(self);
    const std::string theme = current_theme();
    for (const std::string& label : platform->order_) {
      platform->report(WindowEvent::Kind::kThemeChanged, label, theme);
    }
  };
  if (setup_.application_menu) {
    menu_bar_ = std::make_unique<MenuBar>(app_.get(), *setup_.application_menu,
                                          MenuBar::Hooks{[this] { request_quit(0); },
                                                         [this](const std::string& label) {
                                                           if (const Window* window = find(label)) {
                                                             gtk_window_present(window->window);
                                                           }
                                                         }});
  }
  g_signal_connect(gtk_settings_get_default(), "notify::gtk-theme-name", G_CALLBACK(theme_changed), this);
  g_signal_connect(gtk_settings_get_default(), "notify::gtk-application-prefer-dark-theme",
                   G_CALLBACK(theme_changed), this);
}

void GtkPlatform::on_command_line(GApplicationCommandLine* command_line) {
  // Whatever the launch shows or brings forward next is raised with the token the launcher gave it.
  if (g_application_command_line_get_is_remote(command_line)) {
    GVariant* platform_data = g_application_command_line_get_platform_data(command_line);
    use_activation_token(launch_tokens_from(platform_data));
    if (platform_data != nullptr) {
      g_variant_unref(platform_data);
    }
  } else {
    use_activation_token(launch_tokens_from_environment());
  }
  if (!ready_) {
    ready_ = true;
    on_ready_();
  }
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> arguments(argv, argv + argc);
  g_strfreev(argv);
  if (on_command_line_) {
    on_command_line_(std::move(arguments));
  }
}

void GtkPlatform::connect_message_handler(WebKitUserContentManager* manager, const std::string& label) {
  if (!setup_.message_handler) {
    return;
  }
  const std::string& name = setup_.message_handler->first;
  const std::string signal = "script-message-received::" + name;
  connect_for_window(
      manager, signal.c_str(),
      G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
        const auto* target = static_cast<LabelledTarget*>(data);
        const Window* window = target->platform->find(target->label);
        // The sender is the document last committed: a message of the old document arrives before the next
        // commit. The web view's URI is the one requested as soon as a load starts, while the old document
        // still runs, so it says nothing about the sender. Before any commit nobody can have sent it. While a
        // page window shares the handler, the message may be that window's, which has no say here.
        if (window == nullptr || window->committed_uri.empty() ||
            target->platform->shares_scripts(target->label)) {
          return;
        }
        const EngineSetup& setup = target->platform->setup_;
        auto reservation = std::make_shared<ByteReservation>(target->platform->budget_);
        PostedText posted = posted_text(webkit_javascript_result_get_js_value(result),
                                        setup.max_message_length, *reservation);
        setup.message_handler->second(ScriptMessage{.webview_label = target->label,
                                                    .text = std::move(posted.text),
                                                    .current_url = window->committed_uri,
                                                    .text_too_long = posted.too_long,
                                                    .over_capacity = posted.over_capacity,
                                                    .reservation = std::move(reservation)});
      }),
      label);
  webkit_user_content_manager_register_script_message_handler(manager, name.c_str());
}

void GtkPlatform::connect_for_window(gpointer instance, const char* signal, GCallback callback,
                                     const std::string& label) {
  // Ownership of the target passes to GLib, and the second lambda deletes it when the handler is
  // disconnected or the instance is finalised.
  g_signal_connect_data(
      instance, signal, callback, std::make_unique<LabelledTarget>(LabelledTarget{this, label}).release(),
      +[](gpointer data, GClosure*) { std::unique_ptr<LabelledTarget>(static_cast<LabelledTarget*>(data)); },
      G_CONNECT_DEFAULT);
}

void GtkPlatform::track_committed_uri(WebKitWebView* view, const std::string& label) {
  connect_for_window(
      view, "load-changed", G_CALLBACK(+[](WebKitWebView* changed, WebKitLoadEvent event, gpointer data) {
        const auto* target = static_cast<LabelledTarget*>(data);
        Window* window = target->platform->find(target->label);
        const char* uri = webkit_web_view_get_uri(changed);
        if (event == WEBKIT_LOAD_COMMITTED && window != nullptr && uri != nullptr) {
          window->committed_uri = uri;
          target->platform->report(WindowEvent::Kind::kDocumentCommitted, target->label, {}, uri);
        }
      }),
      label);
}

void GtkPlatform::initialize_notification_permissions() {
  GList* allowed = nullptr;
  for (const std::string& origin : setup_.notification_origins) {
    allowed = g_list_prepend(allowed, webkit_security_origin_new_for_uri(origin.c_str()));
  }
  webkit_web_context_initialize_notification_permissions(context_, allowed, nullptr);
  g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

// What a browser tab gives its page besides showing it: permission requests decided by the application,
// camera and microphone through WebRTC, and notifications on the desktop.
void GtkPlatform::give_page_engine_features(WebKitWebView* view, const std::string& label) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_webrtc(settings, TRUE);
  webkit_settings_set_enable_mock_capture_devices(settings, setup_.mock_capture_devices ? TRUE : FALSE);
  forward_permission_requests(
      view, [this, label](std::vector<PagePermission> asked, PermissionAnswer answer) {
        const Window* window = find(label);
        // Before its first commit no page can have asked.
        if (!setup_.on_permission_request || window == nullptr || window->committed_uri.empty()) {
          answer(false);
          return;
        }
        // Any frame may ask for the clipboard, and the engine does not say which: only the top document's own
        // request goes on.
        if (std::ranges::find(asked, PagePermission::kClipboardRead) != asked.end() &&
            !top_document_has_input(window->view)) {
          answer(false);
          return;
        }
        setup_.on_permission_request(PermissionRequest{label, window->committed_uri, std::move(asked)},
                                     std::move(answer));
      });
  if (setup_.on_permission_query) {
    answer_permission_queries(view, setup_.on_permission_query);
  }
  show_engine_notifications(
      view, notifications_,
      EngineNotificationSetup{
          [this] { return app_ ? g_application_get_dbus_connection(G_APPLICATION(app_.get())) : nullptr; },
          DesktopNotification{
              setup_.application_name, setup_.application_id, setup_.application_id, {}, {}, {}},
          [this, label] {
            (void)show(label);
            (void)unminimise(label);
            (void)focus(label);
          }});
}

Result<> GtkPlatform::create_window(const WindowSettings& settings) {
  if (auto opened = open_window(settings, nullptr, false); !opened) {
    return std::unexpected(opened.error());
  }
  return {};
}

Result<WebKitWebView*> GtkPlatform::open_window(const WindowSettings& settings, WebKitWebView* related,
                                                bool page_window) {
  if (!primary_ || app_ == nullptr) {
    return fail(ErrorCode::kUnavailable, "the event loop is not running");
  }
  if (has_window(settings.label)) {
    return fail(ErrorCode::kInvalidArgument, "a window labelled \"" + settings.label + "\" already exists");
  }
  GObjectPtr<WebKitUserContentManager> manager(webkit_user_content_manager_new());
  for (const UserScript& script : settings.user_scripts) {
    std::vector<const gchar*> allowed;
    for (const std::string& pattern : script.allowed_urls) {
      allowed.push_back(pattern.c_str());
    }
    allowed.push_back(nullptr);
    const std::string source = only_where_nothing_opened(script.source);
    WebKitUserScript* user_script = webkit_user_script_new(
        source.c_str(),
        script.frames == InjectionFrames::kAllFrames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES
                                                     : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, script.allowed_urls.empty() ? nullptr : allowed.data(),
        nullptr);
    webkit_user_content_manager_add_script(manager.get(), user_script);
    webkit_user_script_unref(user_script);
  }
  fix_product_notifications(manager.get(), setup_.notification_origins);
  if (!page_window) {
    connect_message_handler(manager.get(), settings.label);
  }

  // A related view shares its opener's web process and session, as the engine requires of a page's window.
  auto* view =
      WEBKIT_WEB_VIEW(related != nullptr ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                        "user-content-manager", manager.get(), nullptr)
                                         : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                                        "user-content-manager", manager.get(), nullptr));
  set_webview_label(view, settings.label);
  follow_top_document_input(manager.get(), view);
  check_spelling_from_first_text_focus(manager.get(), context_);
  choose_compositing(webkit_web_view_get_settings(view), software_gl_);
  if (setup_.developer_tools) {
    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), TRUE);
  }

  GtkWidget* widget = gtk_application_window_new(app_.get());
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, settings.title.c_str());
  gtk_window_set_resizable(window, settings.resizable ? TRUE : FALSE);
  // The sizes are the web view's: the window's minimum follows from the view's, and the menu bar comes on
  // top of both.
  if (settings.min_inner_size) {
    gtk_widget_set_size_request(GTK_WIDGET(view), settings.min_inner_size->width,
                                settings.min_inner_size->height);
  }
  if (settings.centred) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  }
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  if (untold_sandbox_problem_) {
    gtk_box_pack_start(GTK_BOX(column), sandbox_notice(*untold_sandbox_problem_, setup_.application_name),
                       FALSE, FALSE, 0);
    untold_sandbox_problem_.reset();  // once per launch
  }
  GtkWidget* page =
      with_capture_indicator(view, {settings.label, setup_.on_permission_query, setup_.on_permission_change});
  gtk_box_pack_start(GTK_BOX(column), page, TRUE, TRUE, 0);
  add_find_bar(GTK_BOX(column), page, view);
  gtk_box_pack_end(GTK_BOX(column), Downloads::watch(view), FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(widget), column);
  // The page has the keyboard from the start, not the bar's close button before it.
  gtk_widget_grab_focus(GTK_WIDGET(view));
  MenuBar::add_window_actions(GTK_APPLICATION_WINDOW(widget), view);
  give_web_views_first_key_press(window);
  zoom_on_keys_and_wheel(view);
  navigate_history_on_keys_and_buttons(view);
  answer_browser_keys(view);

  windows_.emplace(settings.label, Window{window, view});
  track_committed_uri(view, settings.label);
  give_page_engine_features(view, settings.label);
  intercept_new_window_requests(
      view, NewWindowHandlers{[this, label = settings.label](const std::string& url, bool scripted) {
                                return opens_page_window(label, url, scripted);
                              },
                              [this, label = settings.label](WebKitWebView* asker) {
                                return open_page_window(label, asker, {});
                              },
                              [this, label = settings.label](const std::string& url) {
                                (void)open_page_window(label, nullptr, url);
                              },
                              [this, label = settings.label](const std::string& url, bool modifier_click) {
                                const Window* asker = find(label);
                                return setup_.on_new_window_request && asker != nullptr &&
                                       setup_.on_new_window_request(NewWindowRequest{
                                           label, url, asker->committed_uri, modifier_click});
                              }});
  refuse_dropped_links(view, setup_.admits_dropped_link);
  page_recovery_->watch(view);  // after the other load and policy handlers
  order_.push_back(settings.label);
  refresh_window_list();
  g_signal_connect(window, "notify::title", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                     static_cast<GtkPlatform*>(self)->refresh_window_list();
                   }),
                   this);
  closing_->watch(window, view);  // before the window's other close handlers
  connect_window_signals(window, view,
                         WindowHooks{settings.label, setup_.on_window_event,
                                     [this, label = settings.label](GdkWindowState state) {
                                       if (Window* entry = find(label)) {
                                         entry->state = state;
                                       }
                                     },
                                     [this, label = settings.label] {
                                       windows_.erase(label);
                                       std::erase(order_, label);
                                       refresh_window_list();
                                       close_windows_opened_from(label);
                                     }});

  if (!page_window) {
    // The load first, every handler being connected: the engine starts its processes and the request while
    // the window is realised and maps.
    webkit_web_view_load_uri(view, settings.url.c_str());
  }
  gtk_widget_realize(widget);  // makes the menu bar, whose height the default size must add
  gtk_window_set_default_size(window, settings.inner_size.width,
                              settings.inner_size.height + menu_bar_height(window));
  if (!page_window) {
    gtk_widget_show_all(widget);
  }
  report(WindowEvent::Kind::kWindowCreated, settings.label);
  report(WindowEvent::Kind::kWebviewCreated, settings.label);
  return view;
}

bool GtkPlatform::opens_page_window(const std::string& label, const std::string& url, bool scripted) {
  const Window* asker = find(label);
  return setup_.opens_page_window && asker != nullptr &&
         setup_.opens_page_window(NewWindowRequest{.label = label,
                                                   .url = url,
                                                   .page_url = asker->committed_uri,
                                                   .scripted = scripted,
                                                   .from_top_document = top_document_has_input(asker->view)});
}

WebKitWebView* GtkPlatform::open_page_window(const std::string& label, WebKitWebView* related,
                                             const std::string& url) {
  const Window* opener = find(label);
  if (opener == nullptr || (related != nullptr && opener->view != related)) {
    return nullptr;
  }
  GtkAllocation allocation{};
  gtk_widget_get_allocation(GTK_WIDGET(opener->view), &allocation);
  const std::string first = opener->opened_from.empty() ? label : opener->opened_from;
  const std::string shared = opener->shares_scripts_of.empty() ? label : opener->shares_scripts_of;
  WindowSettings settings;
  settings.label = "page-window-" + std::to_string(++page_windows_made_);
  settings.title = setup_.application_name;
  settings.inner_size = page_window_size({allocation.width, allocation.height});
  auto opened = open_window(settings, related, true);
  if (!opened) {
    g_warning("no window for the page: %s", opened.error().message.c_str());
    return nullptr;
  }
  Window& entry = windows_.at(settings.label);
  entry.opened_from = first;
  if (related != nullptr) {
    entry.shares_scripts_of = shared;
  }
  PageWindowHooks hooks{settings.inner_size, setup_.application_name, [window = entry.window](Size inner) {
                          gtk_window_set_default_size(window, inner.width,
                                                      inner.height + menu_bar_height(window));
                          gtk_widget_show_all(GTK_WIDGET(window));
                          gtk_window_present(window);
                        }};
  if (related == nullptr) {
    // Nobody but the shell loads it: it is ready to be seen at once.
    hooks.show(settings.inner_size);
    webkit_web_view_load_uri(*opened, url.c_str());
  }
  follow_page_window(entry.window, *opened, std::move(hooks));
  return *opened;
}

bool GtkPlatform::shares_scripts(const std::string& label) const {
  return std::ranges::any_of(windows_,
                             [&](const auto& entry) { return entry.second.shares_scripts_of == label; });
}

void GtkPlatform::close_windows_opened_from(const std::string& label) {
  std::vector<GtkWidget*> opened;
  for (const auto& [_, window] : windows_) {
    if (window.opened_from == label) {
      opened.push_back(GTK_WIDGET(window.window));
    }
  }
  // Each one's "destroy" takes it off the map.
  for (GtkWidget* window : opened) {
    gtk_widget_destroy(window);
  }
}

// Rebuilds the whole list instead of patching it; called when a window is created, destroyed or
// retitled. Without an application menu there is no submenu to fill.
void GtkPlatform::refresh_window_list() {
  if (!menu_bar_) {
    return;
  }
  std::vector<std::pair<std::string, std::string>> windows;
  for (const std::string& label : order_) {
    const char* title = gtk_window_get_title(windows_.at(label).window);
    windows.emplace_back(label, title != nullptr ? title : "");
  }
  menu_bar_->list_windows(windows);
}

// Null when no such window is open. The pointer must not be kept across anything that can destroy
// the window; the hooks keep the label and search again.
GtkPlatform::Window* GtkPlatform::find(std::string_view label) {
  const auto entry = windows_.find(label);
  return entry == windows_.end() ? nullptr : &entry->second;
}

Result<> GtkPlatform::show(std::string_view label) {
  Window* window = find(label);
  if (window == nullptr) {
    return missing_window(label);
  }
  gtk_widget_show(GTK_WIDGET(window->window));
  return {};
}

Result<> GtkPlatform::unminimise(std::string_view label) {
  Window* window = find(label);
  if (window == nullptr) {
    return missing_window(label);
  }
  gtk_window_deiconify(window->window);
  // The window manager reports the change only later. Clearing the bit now lets a focus() call
  // right after this one pass its check: a state of 6 (minimised 2, maximised 4) becomes 4.
  window->state = static_cast<GdkWindowState>(window->state & ~GDK_WINDOW_STATE_ICONIFIED);
  return {};
}

Result<> GtkPlatform::focus(std::string_view label) {
  Window* window = find(label);
  if (window == nullptr) {
    return missing_window(label);
  }
  // gtk_window_present() would also show a hidden window and restore a minimised one, so such
  // windows are left as they are, and the call still succeeds.
  if (gtk_widget_get_visible(GTK_WIDGET(window->window)) && !window->iconified()) {
    gtk_window_present(window->window);
  }
  return {};
}

Result<> GtkPlatform::navigate(std::string_view label, std::string_view url) {
  Window* window = find(label);
  if (window == nullptr) {
    return missing_window(label);
  }
  // WebKit needs NUL-terminated text, which a string_view does not promise, hence the temporary
  // string.
  webkit_web_view_load_uri(window->view, std::string(url).c_str());
  return {};
}

Result<> GtkPlatform::evaluate_script(std::string_view label, std::string_view script) {
  Window* window = find(label);
  if (window == nullptr) {
    return missing_window(label);
  }
  // Only starts the script. The length is passed, so no terminated copy is needed. With no
  // callback, the script's result and its errors go nowhere, and success here says only that the
  // window exists.
  webkit_web_view_evaluate_javascript(window->view, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  return {};
}

Result<> GtkPlatform::set_menu_bar(std::vector<PageMenuEntry> menu, PageMenuHandler on_activated) {
  if (!app_) {
    return fail(ErrorCode::kUnavailable, "the application is not running");
  }
  if (!page_menu_bar_) {
    // Made on first use and kept; later calls replace what it shows.
    page_menu_bar_ = std::make_unique<PageMenuBar>(app_.get());
  }
  page_menu_bar_->show(menu, std::move(on_activated));
  return {};
}

Result<> GtkPlatform::popup_menu(std::string_view label, std::vector<PageMenuEntry> menu,
                                 PageMenuHandler on_activated) {
  Window* window = find(label);
  if (window == nullptr) {
    return missing_window(label);
  }
  // No check of app_ is needed here, because a window can only exist once the application does.
  return popup_page_menu(app_.get(), window->view, menu, on_activated);
}

Result<> GtkPlatform::set_page_tray(PageTray tray, PageMenuHandler on_activated) {
  if (!app_) {
    return fail(ErrorCode::kUnavailable, "the application is not running");
  }
  if (!page_trays_) {
    page_trays_ = std::make_unique<PageTrays>(app_.get());
  }
  return page_trays_->set(tray, on_activated);
}

Result<> GtkPlatform::toggle_developer_tools(std::string_view label) {
  // Checked before the label, so an unknown window also gives kUnavailable when the tools are off.
  if (!setup_.developer_tools) {
    return fail(ErrorCode::kUnavailable, "developer tools are not enabled in this build");
  }
  Window* window = find(label);
  if (window == nullptr) {
    return missing_window(label);
  }
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(window->view);
  // The inspector has a web view of its own exactly while it is open.
  if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
  return {};
}

Result<> GtkPlatform::hide(std::string_view label) {
  Window* window = find(label);
  if (window == nullptr) {
    return missing_window(label);
  }
  gtk_widget_hide(GTK_WIDGET(window->window));
  return {};
}

Result<> GtkPlatform::toggle_maximize(std::string_view label) {
  Window* window = find(label);
  if (window == nullptr) {
    return missing_window(label);
  }
  // Asks GTK for the current state instead of remembering it, since the user can maximise the
  // window without this method.
  if (gtk_window_is_maximized(window->window)) {
    gtk_window_unmaximize(window->window);
  } else {
    gtk_window_maximize(window->window);
  }
  return {};
}

Result<WindowState> GtkPlatform::window_state(std::string_view label) const {
  const auto entry = windows_.find(label);
  if (entry == windows_.end()) {
    return missing_window(label);
  }
  const Window& window = entry->second;
  GtkWidget* widget = GTK_WIDGET(window.window);
  const int scale = gtk_widget_get_scale_factor(widget);
  // GTK measures in logical pixels, while the result is in physical ones: at scale 2, a view of
  // 800 by 600 is reported as 1600 by 1200.
  const auto physical = [scale](int logical) { return logical * scale; };

  WindowState state;
  const char* title = gtk_window_get_title(window.window);
  state.title = title != nullptr ? title : "";
  // The inner area is the web view's, below the menu bar.
  GtkAllocation allocation{};
  gtk_widget_get_allocation(GTK_WIDGET(window.view), &allocation);
  state.inner_size = {physical(allocation.width), physical(allocation.height)};
  int width = 0;
  int height = 0;
  // This size leaves out the window manager's frame. It stands only when the widget has no
  // GdkWindow yet; otherwise the frame extents replace it below.
  gtk_window_get_size(window.window, &width, &height);
  state.outer_size = {physical(width), physical(height)};
  if (GdkWindow* gdk_window = gtk_widget_get_window(widget)) {
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gdk_window, &x, &y);
    // Adds the view's offset inside the window before scaling: an origin of (100, 50) and a view
    // at (0, 27) give (200, 154) at scale 2.
    state.inner_position = {physical(x + allocation.x), physical(y + allocation.y)};
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk_window, &frame);
    state.outer_position = {physical(frame.x), physical(frame.y)};
    state.outer_size = {physical(frame.width), physical(frame.height)};
  }
  state.scale_factor = scale;
  state.visible = gtk_widget_get_visible(widget) != FALSE;
  state.minimized = window.iconified();
  state.maximized = gtk_window_is_maximized(window.window) != FALSE;
  state.fullscreen = (window.state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  state.focused = gtk_window_is_active(window.window) != FALSE;
  state.decorated = gtk_window_get_decorated(window.window) != FALSE;
  state.resizable = gtk_window_get_resizable(window.window) != FALSE;
  state.closable = gtk_window_get_deletable(window.window) != FALSE;
  state.enabled = gtk_widget_is_sensitive(widget) != FALSE;
  // This and fullscreen come from the tracked state bits, so they are as recent as the last state
  // event.
  state.always_on_top = (window.state & GDK_WINDOW_STATE_ABOVE) != 0;
  state.webview_position = {physical(allocation.x), physical(allocation.y)};
  state.webview_size = {physical(allocation.width), physical(allocation.height)};
  state.theme = current_theme();
  state.monitor = monitor_of(widget);
  return state;
}

}  // namespace
}  // namespace gtk

std::unique_ptr<Platform> create_gtk_platform(std::span<char*> args) {
  // Before the platform's first thread starts: setlocale must not run while another thread looks a text up.
  gtk::use_translations();
  return std::make_unique<gtk::GtkPlatform>(args);
}

}  // namespace larkmoor::platform
