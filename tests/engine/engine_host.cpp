// The engine test host: runs the real application assembly (bridge scripts, command router, permission
// set, core plugins) in a real WebKitGTK web view, on a test page served from a custom scheme of its own,
// and turns the page's reports into an exit status.
//
//   engine_host --page bridge.html [--label main] [--csp "connect-src ..."] [--timeout 60]
//
// Pages report each case by POSTing JSON to larkmoor-test://localhost/report ({"name", "passed",
// "detail"}) and finish with a POST to /done. The host prints one line per case and "N passed, N failed".
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <span>
#include <sstream>
#include <string>
#include <thread>

#include "bridge/app.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "shell/shell_context.hpp"
#include "test_plugin.hpp"

namespace larkmoor::engine_test {
namespace {

struct Options {
  std::string page;
  std::string label = "main";
  std::string csp;
  int timeout_seconds = 60;
};

Options parse_options(std::span<char*> args) {
  Options options;
  for (std::size_t i = 1; i + 1 < args.size(); i += 2) {
    const std::string_view flag = args[i];
    const std::string value = args[i + 1];
    if (flag == "--page") {
      options.page = value;
    } else if (flag == "--label") {
      options.label = value;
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

struct Tally {
  int passed = 0;
  int failed = 0;
};

class TestScheme {
 public:
  TestScheme(App*& app, Options options) : app_(app), options_(std::move(options)) {}

  void handle(platform::SchemeRequest request, platform::SchemeResponder respond) {
    const std::string prefix = "larkmoor-test://localhost/";
    std::string path = request.url.starts_with(prefix) ? request.url.substr(prefix.size()) : "";
    path = path.substr(0, path.find_first_of("?#"));
    if (request.method == "POST" && path == "report") {
      record(request.body);
      respond({200, "OK", {{"Content-Type", "text/plain"}}, "ok"});
      return;
    }
    if (request.method == "POST" && path == "done") {
      respond({200, "OK", {{"Content-Type", "text/plain"}}, "ok"});
      std::cout << tally_.passed << " passed, " << tally_.failed << " failed" << std::endl;
      app_->platform().request_exit(tally_.failed == 0 && tally_.passed > 0 ? 0 : 1);
      return;
    }
    std::ifstream file(std::string(LARKMOOR_ENGINE_PAGES) + "/" + path, std::ios::binary);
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
    respond(std::move(response));
  }

 private:
  void record(const std::string& body) {
    const nlohmann::json report = nlohmann::json::parse(body, nullptr, false);
    const bool passed = report.is_object() && report.value("passed", false);
    ++(passed ? tally_.passed : tally_.failed);
    const std::string name = report.is_object() ? report.value("name", "?") : "?";
    std::cout << (passed ? "PASS " : "FAIL ") << name;
    if (!passed && report.is_object() && report.contains("detail")) {
      std::cout << ": " << report["detail"].dump();
    }
    std::cout << std::endl;
  }

  App*& app_;
  Options options_;
  Tally tally_;
};

int run(std::span<char*> args) {
  const Options options = parse_options(args);
  if (options.page.empty()) {
    std::cerr << "usage: engine_host --page FILE [--label LABEL] [--csp POLICY] [--timeout SECONDS]\n";
    return 2;
  }
  auto platform = platform::create_gtk_platform(args.first(1));
  auto builder = AppBuilder::create(*platform);
  if (!builder) {
    std::cerr << builder.error().message << "\n";
    return 2;
  }
  App* app = nullptr;
  auto scheme = std::make_shared<TestScheme>(app, options);
  builder->register_uri_scheme("larkmoor-test",
                               [scheme](platform::SchemeRequest request, platform::SchemeResponder respond) {
                                 scheme->handle(std::move(request), std::move(respond));
                               });
  builder->plugin(make_test_plugin());
  builder->setup([&options](App& ready) -> Result<> {
    platform::WindowSettings settings;
    settings.label = options.label;
    settings.title = "engine test";
    settings.inner_size = {800, 600};
    settings.url = "larkmoor-test://localhost/" + options.page;
    if (auto created = ready.create_window(settings); !created) {
      return created;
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
  context.permissions = with_test_grants(*context.permissions);
  auto built = std::move(*builder).build(std::move(context));
  if (!built) {
    std::cerr << built.error().message << "\n";
    return 2;
  }
  app = built->get();
  return (*built)->run();
}

}  // namespace
}  // namespace larkmoor::engine_test

int main(int argc, char** argv) {
  return larkmoor::engine_test::run(std::span<char*>(argv, static_cast<std::size_t>(argc)));
}
