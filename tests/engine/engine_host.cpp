// The engine test host: runs the real application assembly (bridge scripts, command router, permission
// set, core plugins) in a real WebKitGTK web view, on a test page served from a custom scheme of its own,
// and turns the page's reports into an exit status.
//
//   engine_host --page bridge.html [--label main] [--csp "connect-src ..."] [--timeout 60]
//   engine_host --probe-bundle --expect expected.json
//   engine_host --pages bench/bridge --page bridge_bench.html       (the bridge benchmark)
//   engine_host --page events.html --second-page events_second.html (a second window, labelled "second")
//   engine_host --page media.html --mock-capture-devices --service-origin larkmoor-test://localhost
//                                    (the engine's stand-in devices, the shell's permission policy for that
//                                    origin)
//
// Pages report each case by POSTing JSON to larkmoor-test://localhost/report ({"name", "passed",
// "detail"}) and finish with a POST to /done. The host prints one line per case and "N passed, N failed".
// With --probe-bundle the window opens shell://localhost/ on the app protocol, served from a store made
// of tests/engine/assets/bundle; that page submits its findings through "plugin:test|submit", and each
// member of the --expect file becomes one case.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>

#include "app/app.hpp"
#include "assets/app_protocol.hpp"
#include "assets/embedded_asset_table.hpp"
#include "assets/page_origin.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "plugins/notification/notification_plugin.hpp"
#include "plugins/opener/opener_plugin.hpp"
#include "plugins/updater/updater_plugin.hpp"
#include "private_home.hpp"
#include "shell/main_window.hpp"
#include "shell/page_permissions.hpp"
#include "shell/shell_context.hpp"
#include "test_plugin.hpp"

namespace larkmoor {
// Made by tests/engine/CMakeLists.txt from tests/engine/assets/bundle.
EmbeddedAssetTable engine_test_asset_table();
}  // namespace larkmoor

namespace larkmoor::engine_test {
namespace {

struct Options {
  std::string page;
  std::string label = "main";
  std::string csp;
  std::string expect;
  std::string second_page;
  std::string pages = LARKMOOR_ENGINE_PAGES;
  std::string service_origin;  // the origin the shell's permission policy grants; none when empty
  // An identifier of its own, so that a running shell on the same bus cannot take this launch's arguments
  // (the host would exit having run nothing); a run on a bus of its own that updates a packaged shell's
  // installation takes the shell's, which that installation's .bundle-id names.
  std::string identifier = "com.halvex.larkmoor.EngineTest";
  bool probe_bundle = false;
  bool developer_tools = false;
  bool mock_capture_devices = false;
  // Leaves out the notification plugin, whose page script stands in for the engine's own Notification.
  bool engine_notifications = false;
  int timeout_seconds = 60;
};

Options parse_options(std::span<char*> args) {
  Options options;
  for (std::size_t i = 1; i < args.size(); i += 2) {
    const std::string_view flag = args[i];
    if (flag == "--engine-notifications") {
      options.engine_notifications = true;
      --i;
      continue;
    }
    if (flag == "--probe-bundle" || flag == "--developer-tools" || flag == "--mock-capture-devices") {
      (flag == "--probe-bundle"      ? options.probe_bundle
       : flag == "--developer-tools" ? options.developer_tools
                                     : options.mock_capture_devices) = true;
      --i;
      continue;
    }
    if (i + 1 == args.size()) {
      break;
    }
    const std::string value = args[i + 1];
    if (flag == "--expect") {
      options.expect = value;
    } else if (flag == "--second-page") {
      options.second_page = value;
    } else if (flag == "--pages") {
      options.pages = value;
    } else if (flag == "--page") {
      options.page = value;
    } else if (flag == "--label") {
      options.label = value;
    } else if (flag == "--service-origin") {
      options.service_origin = value;
    } else if (flag == "--identifier") {
      options.identifier = value;
    } else if (flag == "--csp") {
      options.csp = value;
    } else if (flag == "--timeout") {
      options.timeout_seconds = std::stoi(value);
    }
  }
  return options;
}

std::string content_type_of(std::string_view path) {
  if (path.ends_with(".html")) {
    return "text/html";
  }
  if (path.ends_with(".js")) {
    return "text/javascript";
  }
  return "application/octet-stream";
}

// Counts and prints the cases, and ends the loop when the page is done.
platform::SchemeResponse read_record(const std::string& name) {
  const char* folder = std::getenv("LARKMOOR_TEST_RECORDS");
  const bool plain_name =
      !name.empty() && std::ranges::all_of(name, [](char c) { return std::islower(c) != 0; });
  std::ifstream file(folder != nullptr && plain_name ? std::string(folder) + "/" + name : std::string());
  if (!file) {
    return {404, "Not Found", {{"Content-Type", "text/plain"}}, "no such record"};
  }
  std::stringstream body;
  body << file.rdbuf();
  return {200, "OK", {{"Content-Type", "text/plain"}}, body.str()};
}

// Adds one line to a record of the test's own helpers: a request of the page's to them.
platform::SchemeResponse append_record(const std::string& name, const std::string& line) {
  const char* folder = std::getenv("LARKMOOR_TEST_RECORDS");
  const bool plain_name =
      !name.empty() && std::ranges::all_of(name, [](char c) { return std::islower(c) != 0; });
  std::ofstream file(folder != nullptr && plain_name ? std::string(folder) + "/" + name : std::string(),
                     std::ios::app);
  if (!file || line.find('\n') != std::string::npos) {
    return {404, "Not Found", {{"Content-Type", "text/plain"}}, "no such record"};
  }
  file << line << '\n';
  return {200, "OK", {{"Content-Type", "text/plain"}}, "ok"};
}

class Reporter {
 public:
  explicit Reporter(App*& app) : app_(app) {}

  void record(std::string_view name, bool passed, const std::string& detail = {}) {
    const std::lock_guard lock(mutex_);
    ++(passed ? passed_ : failed_);
    std::cout << (passed ? "PASS " : "FAIL ") << name << (passed || detail.empty() ? "" : ": " + detail)
              << std::endl;
  }

  [[nodiscard]] bool finished() const { return finished_; }

  void finish() {
    finished_ = true;
    std::cout << passed_ << " passed, " << failed_ << " failed" << std::endl;
    const int status = failed_ == 0 && passed_ > 0 ? 0 : 1;
    app_->platform().post_to_main_thread([this, status] { app_->platform().request_exit(status); });
  }

  // One case per member of `expected`: the findings must hold the same value.
  void compare(const nlohmann::json& findings, const nlohmann::json& expected) {
    for (const auto& [key, value] : expected.items()) {
      const nlohmann::json found =
          findings.is_object() && findings.contains(key) ? findings[key] : nlohmann::json();
      record(key, found == value, "expected " + value.dump() + ", got " + found.dump());
    }
    finish();
  }

 private:
  App*& app_;
  std::mutex mutex_;
  int passed_ = 0;
  int failed_ = 0;
  std::atomic<bool> finished_ = false;
};

class TestScheme {
 public:
  TestScheme(Reporter& reporter, Options options) : reporter_(reporter), options_(std::move(options)) {}

  void handle(platform::SchemeRequest request, platform::SchemeResponder respond) {
    const std::string prefix = "larkmoor-test://localhost/";
    // Another origin, for pages that leave the test pages' own: it serves their files and nothing else.
    const std::string elsewhere = "larkmoor-test://elsewhere/";
    const bool other_origin = request.url.starts_with(elsewhere);
    std::string path = request.url.starts_with(prefix) ? request.url.substr(prefix.size())
                       : other_origin                  ? request.url.substr(elsewhere.size())
                                                       : "";
    path = path.substr(0, path.find_first_of("?#"));
    if (other_origin && request.method != "GET") {
      respond({404, "Not Found", {{"Content-Type", "text/plain"}}, "only files here"});
      return;
    }
    if (request.method == "POST" && path == "report") {
      const nlohmann::json report = nlohmann::json::parse(request.body, nullptr, false);
      const bool valid = report.is_object();
      reporter_.record(valid ? report.value("name", "?") : "?", valid && report.value("passed", false),
                       valid && report.contains("detail") ? report["detail"].dump() : "");
      respond({200, "OK", {{"Content-Type", "text/plain"}}, "ok"});
      return;
    }
    if (request.method == "POST" && path == "ping") {
      respond({200, "OK", {{"Content-Type", "text/plain"}}, "pong"});
      return;
    }
    // What the desktop services of with_desktop_services recorded (launched URLs, notifications).
    if (request.method == "GET" && path.starts_with("records/")) {
      respond(read_record(path.substr(std::string_view("records/").size())));
      return;
    }
    if (request.method == "POST" && path.starts_with("records/")) {
      respond(append_record(path.substr(std::string_view("records/").size()), request.body));
      return;
    }
    if (path == "bytes") {
      const std::size_t size = std::stoul(request.url.substr(request.url.find('?') + 1));
      respond({200, "OK", {{"Content-Type", "application/octet-stream"}}, std::string(size, '\7')});
      return;
    }
    if (request.method == "POST" && path == "bench") {
      std::cout << nlohmann::json::parse(request.body, nullptr, false).dump(2) << std::endl;
      reporter_.record("benchmark measured", true);
      respond({200, "OK", {{"Content-Type", "text/plain"}}, "ok"});
      return;
    }
    if (request.method == "POST" && path == "done") {
      respond({200, "OK", {{"Content-Type", "text/plain"}}, "ok"});
      reporter_.finish();
      return;
    }
    std::ifstream file(options_.pages + "/" + path, std::ios::binary);
    if (path.find("..") != std::string::npos || !file) {
      respond({404, "Not Found", {{"Content-Type", "text/plain"}}, "no such test file"});
      return;
    }
    std::stringstream body;
    body << file.rdbuf();
    platform::SchemeResponse response{200, "OK", {{"Content-Type", content_type_of(path)}}, body.str()};
    if (!options_.csp.empty() && path.ends_with(".html")) {
      response.headers.emplace_back("Content-Security-Policy", options_.csp);
    }
    if (request.url.find("?slow") != std::string::npos) {
      // Keeps the load provisional for a while, with the previous document still running.
      slow_.emplace_back([response = std::move(response), respond = std::move(respond)]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        respond(std::move(response));
      });
      return;
    }
    respond(std::move(response));
  }

 private:
  Reporter& reporter_;
  Options options_;
  std::vector<std::jthread> slow_;  // main thread only
};

// The criticals GTK makes itself when an assistive technology performs a menu item's action over atk-bridge
// (traced: no frame of the shell's on the stack): the item's accessible grabs for a menu that is not
// realised.
constexpr std::string_view kLibraryCriticals[] = {
    "gdk_window_get_window_type: assertion 'GDK_IS_WINDOW (window)' failed",
    "gtk_accessible_get_widget: assertion 'GTK_IS_ACCESSIBLE (accessible)' failed",
};

// Any other critical comes from the shell's platform code or from the engine driven the way the shell drives
// it: either way the page's test fails where it happened, not in a log nobody reads.
GLogWriterOutput fail_on_criticals(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  const GLogWriterOutput written = g_log_writer_default(level, fields, count, nullptr);
  if ((level & G_LOG_LEVEL_CRITICAL) == 0) {
    return written;
  }
  for (const GLogField& field : std::span(fields, count)) {
    if (std::string_view(field.key) == "MESSAGE" && field.length < 0) {
      const std::string_view message(static_cast<const char*>(field.value));
      if (std::ranges::any_of(kLibraryCriticals,
                              [&](std::string_view known) { return message.ends_with(known); })) {
        return written;
      }
    }
  }
  std::abort();
}

int run(std::span<char*> args) {
  g_log_set_writer_func(fail_on_criticals, nullptr, nullptr);
  const Options options = parse_options(args);
  if (options.page.empty() == !options.probe_bundle) {
    std::cerr
        << "usage: engine_host --page FILE [--pages DIR] [--label LABEL] [--csp POLICY] [--timeout SECONDS]\n"
           "       engine_host --probe-bundle --expect FILE\n";
    return 2;
  }
  nlohmann::json expected;
  if (options.probe_bundle) {
    std::ifstream file(options.expect);
    expected = nlohmann::json::parse(file, nullptr, false);
    if (!expected.is_object()) {
      std::cerr << "engine_host: " << options.expect << " holds no JSON object\n";
      return 2;
    }
  }
  // Before anything asks GLib for the user's folders: it remembers the first answer.
  auto home = PrivateHome::create();
  if (!home) {
    std::cerr << "engine_host: " << home.error().message << "\n";
    return 2;
  }
  if (auto checked = PrivateHome::check(); !checked) {
    std::cerr << "engine_host: " << checked.error().message << "\n";
    return 2;
  }
  auto platform = platform::create_gtk_platform(args.first(1));
  auto builder = AppBuilder::create(*platform);
  if (!builder) {
    std::cerr << builder.error().message << "\n";
    return 2;
  }
  App* app = nullptr;
  Reporter reporter(app);
  auto scheme = std::make_shared<TestScheme>(reporter, options);
  // The test pages' reports are POSTs of text; nothing else of theirs is read.
  builder->register_uri_scheme(
      "larkmoor-test",
      [scheme](platform::SchemeRequest request, platform::SchemeResponder respond) {
        scheme->handle(std::move(request), std::move(respond));
      },
      [](const platform::SchemeRequest& head) { return head.method == "POST"; });
  // The facilities whose page scripts and commands the pages test, in the shell's order.
  builder->plugin(make_opener_plugin());
  if (!options.engine_notifications) {
    builder->plugin(make_notification_plugin(reveal_main_window));
  }
  // with_update_server's scratch installation: an update must never replace the build tree the host runs
  // from.
  const char* bundle = std::getenv("LARKMOOR_TEST_BUNDLE");
  builder->plugin(make_updater_plugin("app", bundle != nullptr ? std::optional<std::string>(bundle)
                                                               : std::optional<std::string>("/nonexistent")));
  builder->plugin(make_test_plugin(
      [&reporter, &expected](const nlohmann::json& findings) { reporter.compare(findings, expected); }));
  builder->developer_tools(options.developer_tools);
  builder->mock_capture_devices(options.mock_capture_devices);
  // The shell's own permission policy, with the test pages' origin standing in for the service host's.
  if (!options.service_origin.empty()) {
    use_page_permissions(*builder, *platform, {options.service_origin}, "Larkmoor");
  }
  if (options.probe_bundle) {
    builder->app_protocol(
        [store = asset_store_from_table(engine_test_asset_table())](
            App& ready, const platform::SchemeRequest& request, std::string_view creation_url) {
          AppProtocolConfig config;
          config.content_security_policy = ready.context().config.security.content_security_policy;
          return answer_app_protocol(*store, config, request.url, page_origin_of(creation_url));
        });
  }
  builder->setup([&options](App& ready) -> Result<> {
    platform::WindowSettings settings;
    settings.label = options.label;
    settings.title = "engine test";
    settings.inner_size = {800, 600};
    settings.url = options.probe_bundle ? "shell://localhost/" : "larkmoor-test://localhost/" + options.page;
    if (auto created = ready.create_window(settings); !created) {
      return created;
    }
    if (!options.second_page.empty()) {
      settings.label = "second";
      settings.url = "larkmoor-test://localhost/" + options.second_page;
      return ready.create_window(settings);
    }
    return {};
  });
  // Ends a page that never reports back; stopped and joined when the loop has ended.
  std::jthread watchdog([&app, timeout = options.timeout_seconds](std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    if (wake.wait_for(lock, stop, std::chrono::seconds(timeout), [] { return false; }) ||
        stop.stop_requested()) {
      return;
    }
    app->platform().post_to_main_thread([&app] {
      std::cout << "timed out waiting for the page" << std::endl;
      app->platform().request_exit(3);
    });
  });
  ShellContext context = make_shell_context();
  context.config.identifier = options.identifier;
  // with_update_server names a loopback update server and the key its updates are signed with; only then may
  // the page use the updater.
  const char* updater = std::getenv("LARKMOOR_TEST_UPDATER_SETTINGS");
  context.permissions = with_test_grants(*context.permissions, updater != nullptr);
  if (updater != nullptr) {
    context.config.plugins.insert_or_assign("updater", nlohmann::json::parse(updater));
  }
  auto built = std::move(*builder).build(std::move(context));
  if (!built) {
    std::cerr << built.error().message << "\n";
    return 2;
  }
  app = built->get();
  // A native listener, as the shell's own facilities register them: it answers by emitting an echo.
  app->events().listen("engine-test://native", [app](const nlohmann::json& payload) {
    app->events().emit("engine-test://native-ack", payload);
  });
  const int status = (*built)->run();
  if (!reporter.finished()) {
    // The loop ended without the page's summary: nothing was tested, whatever the status says.
    std::cout << "the page never finished" << std::endl;
    return status != 0 ? status : 4;
  }
  return status;
}

}  // namespace
}  // namespace larkmoor::engine_test

int main(int argc, char** argv) {
  return larkmoor::engine_test::run(std::span<char*>(argv, static_cast<std::size_t>(argc)));
}
