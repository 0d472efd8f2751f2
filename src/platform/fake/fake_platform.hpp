// A recording stand-in for the platform, for unit tests: every operation appends one line to `calls`
// ("create_window main", "navigate main https://…"), windows exist as records, and failures can be
// switched on per operation. The thread that made it is the main thread: any other operation from another
// thread than post_to_main_thread aborts the test, as it would be a race on the real platform.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.hpp"

namespace larkmoor::platform {

class FakePlatform final : public Platform {
 public:
  // run() calls on_ready, hands over `launch_args`, then each of `later_launches` as launches while it runs,
  // then drains posted tasks and returns the exit status.
  int run(EngineSetup setup, std::function<void()> on_ready,
          std::function<void(std::vector<std::string>)> on_command_line) override;
  void post_to_main_thread(std::function<void()> task) override;
  // Keeps the task in `delayed`; run_delayed() runs them.
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  bool request_exit(int status) override;
  // Records the quit and ends the loop as request_exit does: the fake has no pages or downloads to ask.
  bool request_quit(int status) override;

  Result<> create_window(const WindowSettings& settings) override;
  [[nodiscard]] bool has_window(std::string_view label) const override;
  Result<> show(std::string_view label) override;
  Result<> unminimise(std::string_view label) override;
  Result<> focus(std::string_view label) override;
  Result<> navigate(std::string_view label, std::string_view url) override;
  Result<> evaluate_script(std::string_view label, std::string_view script) override;
  Result<> hide(std::string_view label) override;
  Result<> toggle_maximize(std::string_view label) override;
  [[nodiscard]] Result<WindowState> window_state(std::string_view label) const override;
  [[nodiscard]] std::vector<std::string> window_labels() const override;
  Result<> register_hot_key(const HotKey& key, std::function<void(KeyState)> handler) override;
  Result<> create_tray(TraySettings settings) override;
  void show_notification(DesktopNotification notification, std::function<void()> on_activated) override;
  // Records the launch and reports it started, or failed with "no application" when "open_uri" is failing.
  void open_uri(std::string uri, std::optional<std::string> application,
                std::function<void(Result<>)> started) override;
  // Records the path and reports it shown, or failed with "no file manager" when "show_in_file_manager" is
  // failing.
  void show_in_file_manager(std::string path, std::function<void(Result<>)> started) override;
  // Records the download; fails like other window operations (a missing window, "download_again" failing).
  Result<> download_again(std::string_view label, std::string_view url) override;
  // Records the command and answers true, or false when "run_as_administrator" is failing.
  void run_as_administrator(std::vector<std::string> command, std::function<void(bool)> finished) override;
  // From `standard_directories`; safe from any thread, as on the real platform.
  [[nodiscard]] std::optional<std::string> standard_directory(StandardDirectory which) const override;
  [[nodiscard]] std::vector<Monitor> monitors() const override;
  // `pointer`, or a failure when "cursor_position" is failing.
  [[nodiscard]] Result<Point> cursor_position() const override;
  // Records the toggle; fails as the real one does when the setup did not enable developer tools.
  Result<> toggle_developer_tools(std::string_view label) override;
  // The image `decodable` holds for exactly these bytes, else a failure; safe from any thread.
  [[nodiscard]] Result<RgbaImage> decode_image(std::span<const std::uint8_t> encoded) const override;
  // The menu bar, popups and page trays are kept as given, with their handlers, for the test to read and
  // activate.
  Result<> set_menu_bar(std::vector<PageMenuEntry> menu, PageMenuHandler on_activated) override;
  Result<> popup_menu(std::string_view label, std::vector<PageMenuEntry> menu,
                      PageMenuHandler on_activated) override;
  Result<> set_page_tray(PageTray tray, PageMenuHandler on_activated) override;
  void remove_page_tray(std::string_view id) override;
  // Keeps the prompt with its answer for the test to give; the id is its index in `prompts`.
  PromptId ask_user(std::string_view label, UserPrompt prompt,
                    std::function<void(PromptAnswer)> answered) override;
  // Records the withdrawal and answers the prompt kDismissed unless the test answered it already.
  void withdraw_prompt(PromptId prompt) override;

  // Runs queued main-thread tasks until none are left.
  void drain();
  // Runs the delayed tasks, the shortest delay first (in the order posted for equal delays), including
  // any they post, until none are left.
  void run_delayed();

  std::vector<std::string> calls;
  std::vector<std::string> launch_args;
  std::vector<std::vector<std::string>> later_launches;
  EngineSetup engine;                             // what run() was given
  std::map<std::string, WindowSettings> windows;  // by label
  std::map<std::string, WindowState> states;      // by label; made from the settings at creation
  std::set<std::string> failing;                  // operation names that fail ("show", "create_window", …)
  bool loop_running = false;
  bool accepts_exit = true;
  std::optional<int> exit_requested;
  std::vector<std::pair<HotKey, std::function<void(KeyState)>>> hot_keys;
  std::vector<TraySettings> trays;
  std::vector<std::pair<DesktopNotification, std::function<void()>>> notifications;
  std::vector<std::pair<std::string, std::optional<std::string>>> opened_uris;  // (uri, application)
  std::vector<std::vector<std::string>> administrator_commands;
  std::vector<std::string> shown_files;                              // show_in_file_manager, in order
  std::vector<std::pair<std::string, std::string>> downloads_again;  // (label, url)
  std::map<StandardDirectory, std::string> standard_directories;     // absent: the system names none
  std::vector<Monitor> monitor_list;
  std::map<std::vector<std::uint8_t>, RgbaImage> decodable;  // encoded bytes -> what they decode to
  Point pointer;
  std::optional<std::pair<std::vector<PageMenuEntry>, PageMenuHandler>> menu_bar;
  std::optional<std::pair<std::vector<PageMenuEntry>, PageMenuHandler>> popup;          // the last one opened
  std::map<std::string, std::pair<PageTray, PageMenuHandler>, std::less<>> page_trays;  // by id
  // In the order asked; a prompt's answer is spent (empty) once given, by the test or by a withdrawal.
  std::vector<std::pair<UserPrompt, std::function<void(PromptAnswer)>>> prompts;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed;  // in the order posted

 private:
  Result<> record(std::string operation, std::string_view label, std::string_view argument = {});
  void require_main_thread() const;
  std::thread::id main_thread_ = std::this_thread::get_id();
  std::mutex tasks_mutex_;  // posting is allowed from any thread, as on the real platform
  std::deque<std::function<void()>> tasks_;
};

}  // namespace larkmoor::platform
