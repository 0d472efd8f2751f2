// The updater's commands as a page calls them, on the fake platform, against a loopback update server and a
// scratch installation: what the commands keep of an update while they run, and how many run at once.
#include "plugins/updater/updater_plugin.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>

#include "app/app.hpp"
#include "loopback_server.hpp"
#include "platform/fake/fake_platform.hpp"
#include "shell/shell_context.hpp"

namespace larkmoor {
namespace {

namespace fs = std::filesystem;
using updater::testing::base64;
using updater::testing::LoopbackServer;
using updater::testing::read_file;
using updater::testing::ScratchFolder;

// Missing parent folders are made first, and a file that already exists is replaced.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

void run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1 </dev/null").c_str()) != 0) {
    throw std::runtime_error("failed: " + command);
  }
}

// What a command answered: its value, or its error's text.
struct Answer {
  // Holds a value whenever the command succeeded, even if that value is JSON null, as with a
  // finished installation. Test the optional itself, not what is in it.
  std::optional<nlohmann::json> value;
  std::string error;
};

// `files_` is what the server offers, and `installation_` holds the bundle that an update
// replaces. The constructor prepares both, SetUp() starts the application on them, and tests send
// commands with invoke() or call() and collect the answers with await().
class UpdaterCommands : public ::testing::Test {
 protected:
  UpdaterCommands() : server_(files_.path()) {
    const std::string identifier = make_shell_context().config.identifier;
    // The installed bundle and the new one carry the same identifier. They differ in their
    // "larkmoor" file, whose text tells the tests which of the two is in place.
    write(bundle() / ".bundle-id", identifier + "\n");
    write(bundle() / "larkmoor", "old shell");
    write(files_.path() / "new" / "Larkmoor" / ".bundle-id", identifier + "\n");
    write(files_.path() / "new" / "Larkmoor" / "larkmoor", "new shell");
    const fs::path archive = files_.path() / "archive.tar.gz";
    // -C makes the paths in the archive start at Larkmoor/. The packing must come before .version
    // is written further down: this archive has no such file, while older.tar.gz says 0.1.5.
    run("tar -C '" + (files_.path() / "new").string() + "' -czf '" + archive.string() + "' Larkmoor");
    const fs::path key = files_.path() / "key";
    run("minisign -G -W -f -p '" + key.string() + ".pub' -s '" + key.string() + "'");
    run("minisign -S -s '" + key.string() + "' -m '" + archive.string() + "' -x '" + archive.string() +
        ".sig'");
    files_.write("linux.json", nlohmann::json{{"version", "0.2.0"},
                                              {"url", server_.origin() + "/files/archive.tar.gz"},
                                              {"signature", base64(read_file(archive.string() + ".sig"))}}
                                   .dump());
    // A signed archive of another release, offered as 0.2.0.
    write(files_.path() / "new" / "Larkmoor" / ".version", "0.1.5\n");
    const fs::path older = files_.path() / "older.tar.gz";
    run("tar -C '" + (files_.path() / "new").string() + "' -czf '" + older.string() + "' Larkmoor");
    run("minisign -S -s '" + key.string() + "' -m '" + older.string() + "' -x '" + older.string() + ".sig'");
    files_.write("older.json", nlohmann::json{{"version", "0.2.0"},
                                              {"url", server_.origin() + "/files/older.tar.gz"},
                                              {"signature", base64(read_file(older.string() + ".sig"))}}
                                   .dump());
    files_.write("slow.json", read_file(files_.path() / "linux.json"));
    // The .delay file holds back the server's answer for slow.json, which leaves a test time to
    // act while the check is still running. The offer itself is the same as in linux.json.
    files_.write("slow.json.delay", "30");
    // The target of a check fills {{target}} and so picks the file: "older" reads older.json and
    // "slow" reads slow.json. The tests that name no target count on linux.json.
    settings_ = {{"endpoints", {server_.origin() + "/files/{{target}}.json"}},
                 {"pubkey", base64(read_file(key.string() + ".pub"))},
                 {"dangerousInsecureTransportProtocol", true}};
  }

  // This is not done in the constructor because the ASSERT macros return from the function they
  // are in, which a constructor does not allow.
  void SetUp() override {
    auto builder = AppBuilder::create(fake_);
    ASSERT_TRUE(builder.has_value());
    builder->plugin(make_updater_plugin("app", bundle().string()));
    ShellContext context = make_shell_context();
    // Replaces any updater settings the shell's context already has, and must happen before
    // build() takes the context over.
    context.config.plugins.insert_or_assign("updater", settings_);
    auto built = std::move(*builder).build(std::move(context));
    ASSERT_TRUE(built.has_value()) << built.error().message;
    app_ = std::move(*built);
    app_->run();
  }

  // GoogleTest calls this even after a fatal failure in SetUp(), when `app_` may still be null.
  void TearDown() override {
    // The commands' threads end before the application they use.
    if (Plugin* updater = app_ ? app_->plugin("updater") : nullptr) {
      updater->stop();
    }
  }

  [[nodiscard]] fs::path bundle() const { return installation_.path() / "Larkmoor"; }

  // Sends `command` with `args` as page script in the main window does; the answer comes later.
  std::future<Answer> invoke(const std::string& command, nlohmann::json args) {
    // A promise can only be moved, so the responder holds it through a shared pointer, which keeps
    // the lambda copyable. It also keeps the promise alive after invoke() has returned.
    auto answer = std::make_shared<std::promise<Answer>>();
    auto future = answer->get_future();
    CommandCall call{
        command,
        ipc::InvokeRequest{"plugin:updater|" + command,
                           1,
                           2,
                           url::parse("shell://localhost").value(),
                           std::move(args),
                           {},
                           "key"},
        "main",
        "main",
        {},
        [answer](ipc::InvokeResponse response) {
          if (const auto* ok = std::get_if<ipc::InvokeOk>(&response)) {
            answer->set_value({std::get<nlohmann::json>(ok->value), ""});
          } else {
            // An error's value must be a JSON string; any other type makes get() throw.
            answer->set_value({std::nullopt, std::get<ipc::InvokeError>(response).value.get<std::string>()});
          }
        }};
    app_->plugin("updater")->run_command(*app_, std::move(call));
    return future;
  }

  // The answer, once it has come; what the command posts to the main thread meanwhile runs here.
  Answer await(std::future<Answer>& answer) {
    // Blocking on the future alone could hang: a command that waits for work on the main thread
    // needs drain() to run it. So the wait is cut into steps of 10 ms with a drain after each.
    while (answer.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
      fake_.drain();
    }
    // Runs what was posted between the last drain and the answer. After get() the future is empty,
    // so each one can be awaited only once.
    fake_.drain();
    return answer.get();
  }

  Answer call(const std::string& command, nlohmann::json args) {
    auto answer = invoke(command, std::move(args));
    return await(answer);
  }

  // The main web view's page is gone (`how`: a new document, or the web view destroyed).
  void page_gone(platform::WindowEvent::Kind how) {
    platform::WindowEvent event{};
    event.kind = how;
    // The label matches the "main" that invoke() puts in its calls, which ties the event to the
    // commands sent from there.
    event.label = "main";
    fake_.engine.on_window_event(event);
  }

  // Waits until the server has been asked for `path`, or `command` has answered without asking it.
  void wait_for_request(const std::string& path, const std::future<Answer>& command) const {
    // Looks through all requests the server still remembers. If the same path was asked for
    // earlier, call forget_requests() before invoke(), or the wait ends at once.
    const auto asked = [&] {
      const auto requests = server_.requests();
      return std::ranges::any_of(requests,
                                 [&](const auto& request) { return request.value("path", "") == path; });
    };
    // Waiting on the command doubles as the pause between two looks at the server. A command that
    // fails early ends the loop too, and the test then sees its answer.
    while (!asked() && command.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    }
  }

  // The order matters: the server is built from `files_`, and `app_` comes last so that it is
  // destroyed before the platform it runs on.
  ScratchFolder files_;
  ScratchFolder installation_;
  LoopbackServer server_;
  nlohmann::json settings_;
  platform::FakePlatform fake_;
  std::unique_ptr<App> app_;
};

TEST_F(UpdaterCommands, DownloadAndInstallKeepsTheUpdateThePageClosesMeanwhile) {
  const Answer offered = call("check", nlohmann::json::object());
  ASSERT_TRUE(offered.value) << offered.error;
  const std::uint32_t rid = (*offered.value)["rid"];
  // The archive's answer waits: the page closes the update while the download is under way.
  files_.write("archive.tar.gz.delay", "1");
  auto installing = invoke("download_and_install", {{"rid", rid}, {"onEvent", "__CHANNEL__:1"}});
  // Without this wait the page could close the update before the command had picked it up, which
  // is a different case.
  wait_for_request("/files/archive.tar.gz", installing);
  // Success here shows that the update was still open in the page's resources while its download
  // ran.
  ASSERT_TRUE(app_->resources("main").close(rid).has_value());
  const Answer installed = await(installing);
  ASSERT_TRUE(installed.value) << installed.error;
  EXPECT_EQ(*installed.value, nullptr);
  EXPECT_EQ(read_file(bundle() / "larkmoor"), "new shell");
}

TEST_F(UpdaterCommands, AnArchiveOfAnotherReleaseThanTheOfferedOneIsNotInstalled) {
  // The signature fits older.tar.gz, so verification has nothing to object to. Only the 0.1.5
  // inside the archive disagrees with the 0.2.0 on offer.
  const Answer offered = call("check", {{"target", "older"}});
  ASSERT_TRUE(offered.value) << offered.error;
  const Answer installed =
      call("download_and_install", {{"rid", (*offered.value)["rid"]}, {"onEvent", "__CHANNEL__:1"}});
  EXPECT_EQ(installed.error,
            "The update holds version 0.1.5, not the offered version 0.2.0; nothing was replaced.");
  EXPECT_EQ(read_file(bundle() / "larkmoor"), "old shell");
}

constexpr const char* kBusy =
    "Another update check, download or installation is under way; only one runs at a time.";

TEST_F(UpdaterCommands, OneUpdateCommandRunsAtATime) {
  const Answer offered = call("check", nlohmann::json::object());
  ASSERT_TRUE(offered.value) << offered.error;
  const std::uint32_t rid = (*offered.value)["rid"];
  server_.forget_requests();
  auto first = invoke("check", {{"target", "slow"}});
  // The first check must be under way before the others are sent, or one of them could run in its
  // place.
  wait_for_request("/files/slow.json", first);
  // `bytesRid` names the update rather than downloaded bytes. The expected answer is still the
  // busy one, so that refusal comes ahead of any complaint about the arguments.
  const std::pair<const char*, nlohmann::json> others[] = {
      {"check", nlohmann::json::object()},
      {"download", {{"rid", rid}, {"onEvent", "__CHANNEL__:2"}}},
      {"install", {{"updateRid", rid}, {"bytesRid", rid}}},
      {"download_and_install", {{"rid", rid}, {"onEvent", "__CHANNEL__:3"}}},
  };
  for (const auto& [command, args] : others) {
    const Answer refused = call(command, args);
    EXPECT_FALSE(refused.value) << command;
    EXPECT_EQ(refused.error, kBusy) << command;
  }
  // The page goes; with it its check, and the next may run.
  page_gone(platform::WindowEvent::Kind::kDocumentCommitted);
  // The answer comes from the cancellation, not from the server, which is still holding slow.json
  // back.
  EXPECT_EQ(await(first).error, "the transfer was cancelled");
  const Answer next = call("check", nlohmann::json::object());
  EXPECT_TRUE(next.value) << next.error;
}

TEST_F(UpdaterCommands, AnUpdateCommandEndsWithThePageThatAskedForIt) {
  using Kind = platform::WindowEvent::Kind;
  files_.write("archive.tar.gz.delay", "30");
  // The cases pair a command with the request that proves it is running, and with one of the two
  // ways a page can go. Each case also shows that the cancelled command before it no longer blocks
  // the next.
  const struct {
    const char* command;
    const char* asks_for;
    Kind gone;
  } cases[] = {
      {"check", "/files/slow.json", Kind::kDocumentCommitted},
      {"check", "/files/slow.json", Kind::kDestroyed},
      {"download", "/files/archive.tar.gz", Kind::kDocumentCommitted},
      {"download_and_install", "/files/archive.tar.gz", Kind::kDestroyed},
  };
  for (const auto& [command, asks_for, gone] : cases) {
    nlohmann::json args = {{"target", "slow"}};
    if (std::string_view(command) != "check") {
      // Offered again each time: the update goes with the page that was offered it.
      const Answer offered = call("check", nlohmann::json::object());
      ASSERT_TRUE(offered.value) << offered.error;
      args = {{"rid", (*offered.value)["rid"]}, {"onEvent", "__CHANNEL__:4"}};
    }
    // An earlier case may have asked for the same path, and that old request would end the wait
    // below too soon.
    server_.forget_requests();
    auto running = invoke(command, args);
    wait_for_request(asks_for, running);
    page_gone(gone);
    EXPECT_EQ(await(running).error, "the transfer was cancelled") << command;
  }
  // The cancelled download_and_install must have left the installed bundle as it was.
  EXPECT_EQ(read_file(bundle() / "larkmoor"), "old shell");
}

}  // namespace
}  // namespace larkmoor
