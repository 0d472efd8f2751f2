/*
 * Answers platform calls from in-memory records, so that a test can drive an application without a
 * display. Window operations such as navigate and hide share one helper that checks the thread,
 * logs the call and picks success, a forced failure or a missing window; operations without a
 * window do the parts they need themselves. Results come from public containers that the test
 * fills beforehand and reads afterwards. Handlers are either stored for the test to fire or called
 * before the operation returns. Posted tasks wait in a locked queue until drained, while delayed
 * ones wait in a separate list that run() leaves alone.
 */
#include "platform/fake/fake_platform.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace larkmoor::platform {

// Compares with the thread id captured when the object was constructed. Aborting, rather than
// returning an error, also works for callers that return void or bool.
void FakePlatform::require_main_thread() const {
  if (std::this_thread::get_id() != main_thread_) {
    std::fputs("FakePlatform: an operation was called off the main thread\n", stderr);
    std::abort();
  }
}

// An accepted exit request does not cut the run short, it only sets the status. After
// request_exit(3) inside on_ready, the launches are still delivered and the queue still drained,
// and then 3 is returned; with no request the result is 0.
int FakePlatform::run(EngineSetup setup, std::function<void()> on_ready,
                      std::function<void(std::vector<std::string>)> on_command_line) {
  require_main_thread();
  calls.emplace_back("run");
  engine = std::move(setup);
  // Set before on_ready and cleared only after the drain, because exit requests are refused while
  // this is false; callbacks and queued tasks can therefore all ask to exit.
  loop_running = true;
  on_ready();
  if (on_command_line) {
    on_command_line(launch_args);
    // The loop walks the live vector, so on_command_line must not add to or remove from
    // later_launches.
    for (const std::vector<std::string>& args : later_launches) {
      calls.emplace_back("launch");
      on_command_line(args);
    }
  }
  drain();
  loop_running = false;
  return exit_requested.value_or(0);
}

// Has no thread check, and the lock guards only the queue. The task does not run here but at the
// next drain.
void FakePlatform::post_to_main_thread(std::function<void()> task) {
  const std::lock_guard lock(tasks_mutex_);
  tasks_.push_back(std::move(task));
}

void FakePlatform::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  require_main_thread();
  delayed.emplace_back(delay, std::move(task));
}

void FakePlatform::run_delayed() {
  require_main_thread();
  while (!delayed.empty()) {
    // min_element returns the first of equal minima, which keeps posting order for ties: delays
    // 50, 10, 10 run as second, third, first. Delays are compared as given, with no clock, so a 20
    // ms task posted by a 40 ms one runs before a waiting 50 ms one.
    const auto first = std::ranges::min_element(delayed, {}, [](const auto& entry) { return entry.first; });
    // The task is moved out and its entry erased before the call, since the task may post another
    // and reallocate the vector, which would invalidate the iterator.
    const auto task = std::move(first->second);
    delayed.erase(first);
    task();
  }
}

void FakePlatform::drain() {
  require_main_thread();
  for (;;) {
    std::function<void()> task;
    {
      // The lock ends with this block, before the task runs. A task may post further tasks, and
      // locking the non-recursive mutex again on the same thread would be undefined behaviour.
      const std::lock_guard lock(tasks_mutex_);
      if (tasks_.empty()) {
        return;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

// The request is logged even when refused. If several are accepted, the last status wins.
bool FakePlatform::request_exit(int status) {
  require_main_thread();
  calls.push_back("request_exit " + std::to_string(status));
  if (!loop_running || !accepts_exit) {
    return false;
  }
  exit_requested = status;
  return true;
}

bool FakePlatform::request_quit(int status) {
  require_main_thread();
  calls.push_back("request_quit " + std::to_string(status));
  if (!loop_running || !accepts_exit) {
    return false;
  }
  exit_requested = status;
  return true;
}

// Logs first, so failed attempts show up in the log too. A forced failure is tested before the
// window's existence: with "show" in failing, a missing label yields kUnavailable, not kNotFound.
Result<> FakePlatform::record(std::string operation, std::string_view label, std::string_view argument) {
  require_main_thread();
  std::string line = operation + " " + std::string(label);
  if (!argument.empty()) {
    line += ' ';
    line += argument;
  }
  calls.push_back(std::move(line));
  if (failing.contains(operation)) {
    return fail(ErrorCode::kUnavailable, operation + " failed");
  }
  // Creation is exempt because its label is not in the map yet.
  if (operation != "create_window" && !windows.contains(std::string(label))) {
    return fail(ErrorCode::kNotFound, "no window " + std::string(label));
  }
  return {};
}

// Creating a label that already exists replaces its settings and resets its state. The outer size
// equals the inner one, as no window frame is modelled.
Result<> FakePlatform::create_window(const WindowSettings& settings) {
  auto recorded = record("create_window", settings.label);
  if (recorded) {
    windows[settings.label] = settings;
    WindowState state;
    state.title = settings.title;
    state.inner_size = settings.inner_size;
    state.outer_size = settings.inner_size;
    state.visible = true;
    state.resizable = settings.resizable;
    state.webview_size = settings.inner_size;
    states[settings.label] = state;
  }
  return recorded;
}

bool FakePlatform::has_window(std::string_view label) const {
  require_main_thread();
  return windows.contains(std::string(label));
}

Result<> FakePlatform::show(std::string_view label) {
  return record("show", label);
}
Result<> FakePlatform::unminimise(std::string_view label) {
  return record("unminimise", label);
}
Result<> FakePlatform::focus(std::string_view label) {
  return record("focus", label);
}
Result<> FakePlatform::navigate(std::string_view label, std::string_view url) {
  return record("navigate", label, url);
}
Result<> FakePlatform::evaluate_script(std::string_view label, std::string_view script) {
  return record("evaluate_script", label, script);
}

}  // namespace larkmoor::platform

namespace larkmoor::platform {

Result<> FakePlatform::hide(std::string_view label) {
  auto recorded = record("hide", label);
  if (recorded) {
    states[std::string(label)].visible = false;
  }
  return recorded;
}

Result<> FakePlatform::toggle_maximize(std::string_view label) {
  auto recorded = record("toggle_maximize", label);
  if (recorded) {
    auto& state = states[std::string(label)];
    state.maximized = !state.maximized;
  }
  return recorded;
}

// Reads the state map directly, so a query adds no line to the log and cannot be made to fail
// through the failing set.
Result<WindowState> FakePlatform::window_state(std::string_view label) const {
  require_main_thread();
  const auto state = states.find(std::string(label));
  if (state == states.end()) {
    return fail(ErrorCode::kNotFound, "no window " + std::string(label));
  }
  return state->second;
}

// With super set and code "K" the line reads "register_hot_key Super+K". A refused key leaves no
// handler behind, and registering the same key twice keeps two entries.
Result<> FakePlatform::register_hot_key(const HotKey& key, std::function<void(KeyState)> handler) {
  require_main_thread();
  calls.push_back(std::string("register_hot_key ") + (key.super ? "Super+" : "") + key.code);
  if (failing.contains("register_hot_key")) {
    return fail(ErrorCode::kUnavailable, "the key combination is taken");
  }
  hot_keys.emplace_back(key, std::move(handler));
  return {};
}

Result<> FakePlatform::create_tray(TraySettings settings) {
  require_main_thread();
  calls.emplace_back("create_tray");
  if (failing.contains("create_tray")) {
    return fail(ErrorCode::kUnavailable, "no status area");
  }
  trays.push_back(std::move(settings));
  return {};
}

// Labels come out in the map's sorted order, not in order of creation.
std::vector<std::string> FakePlatform::window_labels() const {
  require_main_thread();
  std::vector<std::string> labels;
  for (const auto& [label, settings] : windows) {
    labels.push_back(label);
  }
  return labels;
}

void FakePlatform::show_notification(DesktopNotification notification, std::function<void()> on_activated) {
  require_main_thread();
  calls.push_back("show_notification " + notification.title);
  notifications.emplace_back(std::move(notification), std::move(on_activated));
}

// Calls started before returning, so the caller must be ready for its answer by then. The URI is
// kept even when the launch is reported as failed.
void FakePlatform::open_uri(std::string uri, std::optional<std::string> application,
                            std::function<void(Result<>)> started) {
  require_main_thread();
  calls.push_back("open_uri " + uri);
  opened_uris.emplace_back(std::move(uri), std::move(application));
  started(failing.contains("open_uri") ? Result<>(fail(ErrorCode::kUnavailable, "no application"))
                                       : Result<>());
}

void FakePlatform::show_in_file_manager(std::string path, std::function<void(Result<>)> started) {
  require_main_thread();
  calls.push_back("show_in_file_manager " + path);
  shown_files.push_back(std::move(path));
  started(failing.contains("show_in_file_manager")
              ? Result<>(fail(ErrorCode::kUnavailable, "no file manager"))
              : Result<>());
}

Result<> FakePlatform::download_again(std::string_view label, std::string_view url) {
  // Returning early keeps failed downloads out of downloads_again; they appear only in the call
  // log.
  if (auto recorded = record("download_again", label, url); !recorded) {
    return recorded;
  }
  downloads_again.emplace_back(label, url);
  return {};
}

void FakePlatform::run_as_administrator(std::vector<std::string> command,
                                        std::function<void(bool)> finished) {
  require_main_thread();
  calls.emplace_back("run_as_administrator");
  administrator_commands.push_back(std::move(command));
  finished(!failing.contains("run_as_administrator"));
}

// Takes no lock, so the map must not change while other threads may be reading it.
std::optional<std::string> FakePlatform::standard_directory(StandardDirectory which) const {
  const auto found = standard_directories.find(which);
  return found != standard_directories.end() ? std::optional<std::string>(found->second) : std::nullopt;
}

std::vector<Monitor> FakePlatform::monitors() const {
  require_main_thread();
  return monitor_list;
}

Result<Point> FakePlatform::cursor_position() const {
  require_main_thread();
  if (failing.contains("cursor_position")) {
    return fail(ErrorCode::kUnavailable, "no pointer");
  }
  return pointer;
}

Result<> FakePlatform::toggle_developer_tools(std::string_view label) {
  // Checked before recording, so a refused toggle leaves no line in the log. The flag comes from
  // the setup that run() stores.
  if (!engine.developer_tools) {
    return fail(ErrorCode::kUnavailable, "developer tools are not enabled in this build");
  }
  return record("toggle_developer_tools", label);
}

Result<RgbaImage> FakePlatform::decode_image(std::span<const std::uint8_t> encoded) const {
  const auto found = decodable.find(std::vector<std::uint8_t>(encoded.begin(), encoded.end()));
  if (found == decodable.end()) {
    return fail(ErrorCode::kInvalidArgument, "not a PNG or JPEG image");
  }
  return found->second;
}

// A new menu bar replaces the previous one and its handler; a forced failure leaves the previous
// one in place.
Result<> FakePlatform::set_menu_bar(std::vector<PageMenuEntry> menu, PageMenuHandler on_activated) {
  require_main_thread();
  calls.emplace_back("set_menu_bar");
  if (failing.contains("set_menu_bar")) {
    return fail(ErrorCode::kUnavailable, "set_menu_bar failed");
  }
  menu_bar.emplace(std::move(menu), std::move(on_activated));
  return {};
}

Result<> FakePlatform::popup_menu(std::string_view label, std::vector<PageMenuEntry> menu,
                                  PageMenuHandler on_activated) {
  auto recorded = record("popup_menu", label);
  if (recorded) {
    popup.emplace(std::move(menu), std::move(on_activated));
  }
  return recorded;
}

Result<> FakePlatform::set_page_tray(PageTray tray, PageMenuHandler on_activated) {
  require_main_thread();
  calls.push_back("set_page_tray " + tray.id);
  if (failing.contains("set_page_tray")) {
    return fail(ErrorCode::kUnavailable, "set_page_tray failed");
  }
  // The key is copied first because the tray itself is moved into the map's value below. Setting
  // an id again replaces that tray and its handler.
  std::string id = tray.id;
  page_trays.insert_or_assign(std::move(id), std::pair{std::move(tray), std::move(on_activated)});
  return {};
}

void FakePlatform::remove_page_tray(std::string_view id) {
  require_main_thread();
  calls.push_back("remove_page_tray " + std::string(id));
  // An unknown id is logged and otherwise ignored.
  if (const auto found = page_trays.find(id); found != page_trays.end()) {
    page_trays.erase(found);
  }
}

PromptId FakePlatform::ask_user(std::string_view label, UserPrompt prompt,
                                std::function<void(PromptAnswer)> answered) {
  require_main_thread();
  calls.push_back("ask_user " + std::string(label) + " " + prompt.title);
  prompts.emplace_back(std::move(prompt), std::move(answered));
  // The first prompt gets id 0. Since ids are positions, entries must not be erased or reordered
  // while an id is in use.
  return prompts.size() - 1;
}

void FakePlatform::withdraw_prompt(PromptId prompt) {
  require_main_thread();
  calls.push_back("withdraw_prompt " + std::to_string(prompt));
  if (prompt < prompts.size() && prompts[prompt].second) {
    // The callback is taken out and its slot emptied before the call, so a nested withdrawal
    // cannot answer twice, and a callback that asks a new prompt may reallocate the vector without
    // destroying the function being run. The explicit nullptr is needed because a moved-from
    // std::function is not guaranteed to be empty.
    auto answered = std::move(prompts[prompt].second);
    prompts[prompt].second = nullptr;
    answered(PromptAnswer::kDismissed);
  }
}

}  // namespace larkmoor::platform
