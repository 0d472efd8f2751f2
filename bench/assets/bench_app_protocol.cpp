// The app protocol's requests per second through WebKit, against a scheme handler that answers the very same
// responses from memory, measured in the same page in interleaved batches: what the protocol itself costs a
// page (lookup, decompression, policy rewrite with fresh nonces, the hop to a worker and back) over what the
// engine costs for any custom-scheme request.
//
// The page (app_protocol_bench.html, read from the source tree) runs on a scheme of its own and fetches
// both schemes cross-origin, so that both answers pass the same cross-origin check; the baseline's answers
// are the app protocol's own for the same paths, made once at start.
//
// Not a test; run `xvfb-run -a dbus-run-session -- build/<preset>/bench/assets/bench_app_protocol`.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "app/app.hpp"
#include "assets/embedded_asset_table.hpp"
#include "platform/gtk/gtk_platform.hpp"
#include "shell/app_protocol_service.hpp"
#include "shell/shell_context.hpp"

namespace larkmoor {
namespace {

constexpr std::string_view kPageOrigin = "larkmoor-bench://localhost";
constexpr std::string_view kBareOrigin = "larkmoor-bare://localhost";
constexpr auto kTimeout = std::chrono::minutes(5);

std::string read_file(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string path_of(std::string_view url, std::string_view origin) {
  std::string_view path = url.substr(std::min(url.size(), origin.size()));
  return std::string(path.substr(0, path.find_first_of("?#")));
}

// The bundle's largest asset (a photograph here, stored as it is): the answer whose copying costs most.
std::string largest_asset() {
  const EmbeddedAssetTable table = embedded_asset_table();
  const EmbeddedAssetRecord* largest = nullptr;
  for (const EmbeddedAssetRecord& record : table.assets) {
    if (largest == nullptr || record.size > largest->size) {
      largest = &record;
    }
  }
  return largest != nullptr ? std::string(largest->key) : "/";
}

platform::SchemeResponse text_response(int status, std::string body) {
  return {status, status == 200 ? "OK" : "Not Found", {{"Content-Type", "text/plain"}}, std::move(body)};
}

int run(std::span<char*> args) {
  const bool smoke = args.size() == 2 && std::string_view(args[1]) == "--smoke";
  if (args.size() > 1 && !smoke) {
    std::cerr << "usage: bench_app_protocol [--smoke]\n";
    return 2;
  }
  const std::string page = read_file(BENCH_APP_PROTOCOL_PAGE);
  if (page.empty()) {
    std::cerr << "bench_app_protocol: cannot read " << BENCH_APP_PROTOCOL_PAGE << "\n";
    return 2;
  }
  const std::string large = largest_asset();
  auto platform = platform::create_gtk_platform(args.first(1));
  auto builder = AppBuilder::create(*platform);
  if (!builder) {
    std::cerr << builder.error().message << "\n";
    return 2;
  }
  App* app = nullptr;
  bool finished = false;
  // The baseline's answers, by path: the app protocol's own, made once on the main thread before the page.
  auto answers = std::make_shared<std::map<std::string, platform::SchemeResponse, std::less<>>>();

  builder->app_protocol(serve_app_protocol);
  builder->register_uri_scheme(
      "larkmoor-bare", [answers](platform::SchemeRequest request, platform::SchemeResponder respond) {
        const auto answer = answers->find(path_of(request.url, kBareOrigin));
        respond(answer != answers->end() ? answer->second : text_response(404, "no such answer"));
      });
  builder->register_uri_scheme(
      "larkmoor-bench",
      [&app, &finished, &page](platform::SchemeRequest request, platform::SchemeResponder respond) {
        const std::string path = path_of(request.url, kPageOrigin);
        if (path == "/app_protocol_bench.html") {
          respond({200, "OK", {{"Content-Type", "text/html"}}, page});
        } else if (path == "/done" || path == "/failed") {
          std::cout << request.body << std::endl;
          finished = true;
          respond(text_response(200, "ok"));
          app->platform().request_exit(path == "/done" ? 0 : 1);
        } else {
          respond(text_response(404, "no such page"));
        }
      },
      [](const platform::SchemeRequest& head) { return head.method == "POST"; });
  builder->setup([answers, large, smoke](App& ready) -> Result<> {
    const std::string creation_url = std::string(kPageOrigin) + "/app_protocol_bench.html";
    for (const std::string& path : {std::string("/"), large}) {
      platform::SchemeRequest request;
      request.method = "GET";
      request.url = "shell://localhost" + path;
      answers->insert_or_assign(path, serve_app_protocol(ready, request, creation_url));
    }
    platform::WindowSettings settings;
    settings.label = "main";
    settings.title = "app protocol benchmark";
    settings.inner_size = {800, 600};
    settings.url = creation_url + "?large=" + large + (smoke ? "&smoke" : "");
    return ready.create_window(settings);
  });
  auto built = std::move(*builder).build(make_shell_context());
  if (!built) {
    std::cerr << built.error().message << "\n";
    return 2;
  }
  app = built->get();
  std::jthread watchdog([app](std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    if (!wake.wait_for(lock, stop, kTimeout, [] { return false; }) && !stop.stop_requested()) {
      app->platform().post_to_main_thread([app] {
        std::cerr << "bench_app_protocol: the page did not finish\n";
        app->platform().request_exit(3);
      });
    }
  });
  const int status = (*built)->run();
  // A loop that ended without the page's figures measured nothing, whatever its status says.
  return finished || status != 0 ? status : 4;
}

}  // namespace
}  // namespace larkmoor

int main(int argc, char** argv) {
  return larkmoor::run(std::span<char*>(argv, static_cast<std::size_t>(argc)));
}
