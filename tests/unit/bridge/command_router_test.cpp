// The native end of the bridge on the fake platform: requests through the "ipc" scheme and the "ipc"
// message handler of a real App, and the pieces commands are built from (channels, resource tables,
// command arguments).
#include "bridge/command_router.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "app/resource_table.hpp"
#include "bridge/channel.hpp"
#include "bridge/command_args.hpp"
#include "bridge/ipc/decode.hpp"
#include "bridge/permission_set.hpp"
#include "platform/fake/fake_platform.hpp"
#include "shell/shell_context.hpp"

namespace larkmoor {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAre;

// ---- Dispatch through a real App ----------------------------------------------------------------------

constexpr std::uint32_t kSuccessId = 11;
// The two callback ids must differ: message_answer() tells success from refusal only by which of
// them the script names.
constexpr std::uint32_t kErrorId = 12;
// The table passes this one text as the Origin header of a scheme request and as the current URL
// of a message, so both ways of judging a page as local are tested with the same input.
const std::string kLocalPage = "shell://localhost/index.html";
const std::string kRemotePage = "https://app.example.com/chat";

// What the page gets back: the success callback's value, the error callback's value, or nothing at all.
struct Answer {
  bool ok;
  nlohmann::json value;
  // Comparing the flag and the value together lets EXPECT_EQ check a whole optional answer at
  // once; googletest uses PrintTo below to show both sides when they differ.
  friend bool operator==(const Answer&, const Answer&) = default;
  friend void PrintTo(const Answer& answer, std::ostream* out) {
    *out << (answer.ok ? "ok " : "error ") << answer.value.dump();
  }
};

Answer ok(nlohmann::json value) {
  return {true, std::move(value)};
}
// The error callback receives a JSON value too, so the text is wrapped as a JSON string to compare
// equal to what was parsed from the answer.
Answer refused(std::string text) {
  return {false, nlohmann::json(std::move(text))};
}

// encodeURIComponent, as the page builds the request path.
std::string uri_component(std::string_view text) {
  static constexpr std::string_view kUnreserved = "-_.!~*'()";
  std::string encoded;
  for (const char c : text) {
    // isalnum is undefined for negative values other than EOF, which a plain char may hold for
    // bytes from 0x80 up. The unsigned byte also keeps the two indexes into kHex between 0 and 15.
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || kUnreserved.find(c) != std::string_view::npos) {
      encoded.push_back(c);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      // Each byte is written as a percent sign and two upper-case digits: ':' is 0x3A and gives
      // "%3A", '|' is 0x7C and gives "%7C", so "plugin:app|version" becomes
      // "plugin%3Aapp%7Cversion".
      encoded += {'%', kHex[byte >> 4], kHex[byte & 0xF]};
    }
  }
  return encoded;
}

// The key the page was given: the transport script holds it as `const invokeKey = "<key>"`.
std::string invoke_key_of(const platform::WindowSettings& window) {
  static constexpr std::string_view kMarker = "const invokeKey = \"";
  for (const platform::UserScript& script : window.user_scripts) {
    const std::size_t start = script.source.find(kMarker);
    if (start != std::string::npos) {
      const std::size_t begin = start + kMarker.size();
      // The key runs from just after the marker's opening quote to the next quote, so this relies
      // on the key holding no quote itself.
      return script.source.substr(begin, script.source.find('"', begin) - begin);
    }
  }
  // Launch::start() compares the length with InvokeKey::kLength, so an empty result stops the test
  // there instead of letting later requests go out with an empty key.
  return {};
}

// The shell's permission set and one grant more, for a command its plugin does not have: how the router
// answers a name the set lets through but nobody serves.
ShellContext with_missing_command_granted(ShellContext context) {
  // The context points to a constant set, so the grant cannot be added in place: the resolved part
  // is copied, extended, and put into a new set that shares the old catalogue's content.
  acl::ResolvedPermissionSet resolved = context.permissions->resolved();
  // The grant is filed under the full name the page sends and covers the window "main" only. With
  // it the request passes the permission check and reaches the lookup, which answers "Command
  // no_such_command not found" instead of "not allowed by ACL".
  resolved.allowed["plugin:window|no_such_command"].push_back(
      acl::CommandGrant{{true, {}}, {"main"}, {}, std::nullopt});
  context.permissions =
      std::make_shared<const PermissionSet>(context.permissions->catalogue(), std::move(resolved));
  return context;
}

// One launch of the application on the fake platform, with the windows "main" and "main2".
//
// Commands run on worker threads and reach the fake only through its main-thread queue; finish() joins the
// workers (by ending the App) before it runs what they queued.
class Launch {
 public:
  // Failures are recorded with ADD_FAILURE and a null result, because googletest's ASSERT macros
  // work only in functions returning void. A caller therefore has to check for null before it uses
  // the launch.
  static std::unique_ptr<Launch> start() {
    // The constructor is private, so std::make_unique could not call it.
    auto launch = std::unique_ptr<Launch>(new Launch());
    auto builder = AppBuilder::create(launch->fake);
    if (!builder) {
      ADD_FAILURE() << builder.error().message;
      return nullptr;
    }
    auto app = std::move(*builder).build(with_missing_command_granted(make_shell_context()));
    if (!app) {
      ADD_FAILURE() << app.error().message;
      return nullptr;
    }
    launch->app = std::move(*app);
    launch->app->run();
    for (const char* label : {"main", "main2"}) {
      platform::WindowSettings settings;
      settings.label = label;
      settings.title = std::string("router test ") + label;
      settings.url = kLocalPage;
      if (!launch->app->create_window(std::move(settings))) {
        ADD_FAILURE() << "window " << label << " not created";
        return nullptr;
      }
    }
    // Both windows are served by one key: the table's "main2" case sends this key, read from
    // "main", and expects a refusal by the permission set and not silence.
    launch->key = invoke_key_of(launch->fake.windows.at("main"));
    if (launch->key.size() != InvokeKey::kLength) {
      ADD_FAILURE() << "no invoke key in the page scripts";
      return nullptr;
    }
    // Starting the app and making the windows leaves entries in the call log. They are dropped
    // here so that evaluated() returns only scripts caused by the test's own requests.
    launch->fake.calls.clear();
    return launch;
  }

  platform::SchemeRoute& ipc_route() {
    for (platform::SchemeRoute& route : fake.engine.schemes) {
      if (route.scheme == "ipc") {
        return route;
      }
    }
    // There is no route to return a reference to, so the run stops after the failure is recorded.
    ADD_FAILURE() << "no ipc scheme";
    std::abort();
  }

  void send(platform::SchemeRequest request) {
    // The answer may arrive on a worker thread while the test thread reads, so the responses are
    // stored under the mutex, and wait_for_responses() is woken for each of them.
    ipc_route().handler(std::move(request), [this](platform::SchemeResponse response) {
      const std::lock_guard lock(mutex_);
      responses_.push_back(std::move(response));
      arrived_.notify_all();
    });
  }

  void send(platform::ScriptMessage message) {
    // A failed ASSERT leaves only this function. The test goes on and then fails again on the
    // missing answer.
    ASSERT_TRUE(fake.engine.message_handler.has_value());
    ASSERT_EQ(fake.engine.message_handler->first, "ipc");
    fake.engine.message_handler->second(std::move(message));
  }

  // Waits for the `count`th scheme response; a worker that never answers fails the test instead of hanging.
  bool wait_for_responses(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before waiting and after each wake-up, so an answer that came
    // before the call is counted and a spurious wake-up is not. After 30 seconds without enough
    // answers the result is false.
    return arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return responses_.size() >= count; });
  }

  // Lets every command finish, then runs what they posted to the main thread.
  void finish() {
    // The app has to go first: ending it joins the workers, after which nothing more can be
    // queued, and the drain then runs all that they left. With the two swapped, a script posted by
    // a late worker would be missed. From here on app is null.
    app.reset();
    fake.drain();
  }

  std::vector<platform::SchemeResponse> responses() {
    // Returns a copy taken under the lock, so the caller can examine it while a worker adds
    // another response.
    const std::lock_guard lock(mutex_);
    return responses_;
  }

  // The scripts evaluated in the page of `label`, in order.
  std::vector<std::string> evaluated(std::string_view label) const {
    // The space after the label belongs to the prefix: without it, looking for "main" would also
    // match the scripts evaluated in "main2".
    const std::string prefix = "evaluate_script " + std::string(label) + " ";
    std::vector<std::string> scripts;
    for (const std::string& call : fake.calls) {
      if (call.starts_with(prefix)) {
        scripts.push_back(call.substr(prefix.size()));
      }
    }
    return scripts;
  }

  // Declared before app because members are destroyed in reverse order: the app is built on this
  // platform and must be gone before it.
  platform::FakePlatform fake;
  std::unique_ptr<App> app;
  std::string key;

 private:
  Launch() = default;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<platform::SchemeResponse> responses_;
};

// Builds the request the page's transport would send: the command is percent-encoded in the path,
// the key and both callback ids travel as headers, and the body is an empty JSON object. Tests
// that need another body or method change the returned request.
platform::SchemeRequest post_request(std::string_view command, std::string origin, std::string label,
                                     std::string key, platform::Headers extra = {}) {
  platform::Headers headers = {{"Content-Type", "application/json"},
                               {"Shell-Invoke-Key", std::move(key)},
                               {"Origin", std::move(origin)},
                               {"Shell-Callback", std::to_string(kSuccessId)},
                               {"Shell-Error", std::to_string(kErrorId)}};
  // Further headers go after the fixed ones, which is how the channel tests add
  // "Shell-Channel-Id".
  headers.insert(headers.end(), extra.begin(), extra.end());
  return platform::SchemeRequest{std::move(label), "POST", "ipc://localhost/" + uri_component(command),
                                 std::move(headers), "{}"};
}

// The same request in its message form. Here the key and the callback ids sit inside the JSON
// text, and the page is given by the web view's current URL instead of an Origin header.
platform::ScriptMessage message(std::string_view command, std::string current_url, std::string label,
                                std::string key, nlohmann::json options = nlohmann::json::object()) {
  const nlohmann::json text = {{"cmd", command},
                               {"callback", kSuccessId},
                               {"error", kErrorId},
                               {"payload", nlohmann::json::object()},
                               {"options", std::move(options)},
                               {"__SHELL_INVOKE_KEY__", std::move(key)}};
  return platform::ScriptMessage{std::move(label), text.dump(), std::move(current_url)};
}

std::optional<std::string> header(const platform::SchemeResponse& response, std::string_view name) {
  // A missing header comes back as nothing, so that comparing it with an expected text fails
  // cleanly instead of following a null pointer.
  const std::string* value = ipc::find_header(response.headers, name);
  return value == nullptr ? std::nullopt : std::optional<std::string>(*value);
}

// The protocol answer as the page's transport reads it: Shell-Response picks the callback.
std::optional<Answer> protocol_answer(const std::vector<platform::SchemeResponse>& responses) {
  // No response at all is a valid outcome, expected for a wrong key. It becomes an empty optional,
  // which compares equal to the empty answer in the table.
  if (responses.empty()) {
    return std::nullopt;
  }
  EXPECT_EQ(responses.size(), 1u);
  const platform::SchemeResponse& response = responses.front();
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(header(response, "Content-Type"), "application/json");
  // Any value but "ok", and a missing header too, counts as an error. The body is parsed without
  // exceptions, so a body that is no JSON gives a discarded value that fails the comparison.
  return Answer{header(response, "Shell-Response") == "ok",
                nlohmann::json::parse(response.body, nullptr, false)};
}

// The message answer: one runCallback statement naming the success or the error id.
std::optional<Answer> message_answer(const std::vector<std::string>& scripts) {
  if (scripts.empty()) {
    return std::nullopt;
  }
  EXPECT_EQ(scripts.size(), 1u);
  const std::string& script = scripts.front();
  // The comma after the number is part of the prefix, so that id 11 is not also found in a
  // callback to an id such as 110.
  const std::string success = "window.__SHELL_INTERNALS__.runCallback(" + std::to_string(kSuccessId) + ", ";
  const std::string failure = "window.__SHELL_INTERNALS__.runCallback(" + std::to_string(kErrorId) + ", ";
  const bool is_ok = script.starts_with(success);
  if ((!is_ok && !script.starts_with(failure)) || !script.ends_with(")")) {
    ADD_FAILURE() << "not a callback: " << script;
    return std::nullopt;
  }
  const std::size_t start = (is_ok ? success : failure).size();
  // What remains between the prefix and the closing bracket is the JSON value; the 1 taken off the
  // length is that bracket.
  return Answer{is_ok,
                nlohmann::json::parse(script.substr(start, script.size() - start - 1), nullptr, false)};
}

// Names the kinds of key a case can send. The real key is known only once an app has started, so
// the table stores a kind, and key_text() turns it into a text for each launch.
enum class Key { kLaunch, kOtherKey, kLastCharacterChanged, kExtended, kEmpty };

std::string key_text(Key key, const std::string& launch_key) {
  switch (key) {
    case Key::kLaunch:
      return launch_key;
    case Key::kOtherKey:
      return "AAAAAAAAAAAAAAAAAAAA";
    case Key::kLastCharacterChanged:
      // Changes the last character to '0', or to '1' where it already was '0', so the result has
      // the right length and differs for any key. It would pass a comparison that stopped one
      // character early.
      return launch_key.substr(0, launch_key.size() - 1) + (launch_key.back() == '0' ? "1" : "0");
    case Key::kExtended:
      // Starts with the whole valid key, so a check that compared only the key's own length would
      // let it through.
      return launch_key + "x";
    case Key::kEmpty:
      return "";
  }
  return launch_key;
}

struct DispatchCase {
  std::string command;
  std::string page;  // the Origin header, or the web view's current URL
  std::string label;
  Key key;
  std::optional<Answer> answer;  // nothing: the page never hears back
};

// One table serves both transports: a scheme request and a message with the same command, page,
// window and key must end in the same answer. A new case is therefore checked twice.
const std::vector<DispatchCase>& dispatch_cases() {
  const std::string version(kWindowShellVersion);
  // Built on the first call and kept, so the reference returned stays valid for both tests.
  static const std::vector<DispatchCase> cases = {
      {"plugin:app|shell_version", kLocalPage, "main", Key::kLaunch, ok(version)},
      {"plugin:window|title", kLocalPage, "main", Key::kLaunch, ok("router test main")},
      // Without the launch key nothing happens at all, whatever else the request says.
      {"plugin:app|shell_version", kLocalPage, "main", Key::kOtherKey, std::nullopt},
      {"plugin:app|shell_version", kLocalPage, "main", Key::kLastCharacterChanged, std::nullopt},
      {"plugin:app|shell_version", kLocalPage, "main", Key::kExtended, std::nullopt},
      {"plugin:app|shell_version", kLocalPage, "main", Key::kEmpty, std::nullopt},
      {"plugin:app|shell_version", kRemotePage, "main", Key::kOtherKey, std::nullopt},
      {"local_command", kLocalPage, "main", Key::kOtherKey, std::nullopt},
      {"plugin:image|new", kLocalPage, "main", Key::kEmpty, std::nullopt},
      // The remote application is refused every command, granted or not.
      {"plugin:app|shell_version", kRemotePage, "main", Key::kLaunch,
       refused("Command plugin:app|shell_version not allowed by ACL")},
      {"plugin:event|listen", kRemotePage, "main", Key::kLaunch,
       refused("Command plugin:event|listen not allowed by ACL")},
      {"local_command", kRemotePage, "main", Key::kLaunch,
       refused("Command local_command not allowed by ACL")},
      {"plugin:app|shell_version", "https://localhost", "main", Key::kLaunch,
       refused("Command plugin:app|shell_version not allowed by ACL")},
      // The command scheme's own documents are no local pages: any page can navigate there.
      {"plugin:app|shell_version", "ipc://localhost", "main", Key::kLaunch,
       refused("Command plugin:app|shell_version not allowed by ACL")},
      // Local pages: refused outside the table or outside "main", else answered by name.
      {"plugin:window|close", kLocalPage, "main", Key::kLaunch,
       refused("Command plugin:window|close not allowed by ACL")},
      {"plugin:updater|check", kLocalPage, "main", Key::kLaunch,
       refused("Command plugin:updater|check not allowed by ACL")},
      {"plugin:nope|x", kLocalPage, "main", Key::kLaunch,
       refused("Command plugin:nope|x not allowed by ACL")},
      {"plugin:app", kLocalPage, "main", Key::kLaunch, refused("Command plugin:app not allowed by ACL")},
      {"plugin:window|title", kLocalPage, "main2", Key::kLaunch,
       refused("Command plugin:window|title not allowed by ACL")},
      {"plugin:menu|new", kLocalPage, "main", Key::kLaunch, refused("command new missing required key kind")},
      {"plugin:window|no_such_command", kLocalPage, "main", Key::kLaunch,
       refused("Command no_such_command not found")},
      {"local_command", kLocalPage, "main", Key::kLaunch, refused("Command local_command not found")},
      // The channel fetch is never refused by the permission set, not even for a remote page.
      {"plugin:__SHELL_CHANNEL__|fetch", kRemotePage, "main", Key::kLaunch,
       refused("missing channel id header")},
  };
  return cases;
}

std::string describe(const DispatchCase& c) {
  // The key is shown as its position in the enumeration, from 0 for kLaunch to 4 for kEmpty.
  return c.command + " from " + c.page + " in " + c.label + " with key " +
         std::to_string(static_cast<int>(c.key));
}

TEST(CommandRouter, SchemeRequestsAreAnsweredAsTheTableSays) {
  for (const DispatchCase& c : dispatch_cases()) {
    SCOPED_TRACE(describe(c));
    // Each case gets an app of its own, so that an answer left over from one case cannot be taken
    // for the answer of the next.
    auto launch = Launch::start();
    ASSERT_NE(launch, nullptr);
    launch->send(post_request(c.command, c.page, c.label, key_text(c.key, launch->key)));
    // Needed before the answers are read: for a case that expects silence, an empty list means
    // something only once the workers have ended.
    launch->finish();
    EXPECT_EQ(protocol_answer(launch->responses()), c.answer);
    EXPECT_TRUE(launch->evaluated(c.label).empty()) << "the scheme answers; nothing is evaluated";
  }
}

TEST(CommandRouter, MessagesAreAnsweredAsTheTableSays) {
  for (const DispatchCase& c : dispatch_cases()) {
    SCOPED_TRACE(describe(c));
    auto launch = Launch::start();
    ASSERT_NE(launch, nullptr);
    launch->send(message(c.command, c.page, c.label, key_text(c.key, launch->key)));
    launch->finish();
    EXPECT_EQ(message_answer(launch->evaluated(c.label)), c.answer);
    // The answer must reach only the page that asked. For a "main2" case this looks at "main", and
    // the other way round.
    for (const std::string_view label : {"main", "main2"}) {
      if (label != c.label) {
        EXPECT_TRUE(launch->evaluated(label).empty()) << "answered in another page";
      }
    }
  }
}

// A page's emit is handled on a worker, while native listeners act on windows: they are queued for the main
// thread, not called where the emit happens.
TEST(CommandRouter, NativeListenersOfAPageEmitRunLaterOnTheMainThread) {
  auto launch = Launch::start();
  ASSERT_NE(launch, nullptr);
  // Guards calls in case the listener runs on a worker, which is the very fault this test looks
  // for; without it such a run would also be a data race.
  std::mutex mutex;
  std::vector<std::pair<std::thread::id, nlohmann::json>> calls;
  launch->app->events().listen("deep-link://new-url", [&](const nlohmann::json& payload) {
    const std::lock_guard lock(mutex);
    calls.emplace_back(std::this_thread::get_id(), payload);
  });
  platform::SchemeRequest request = post_request("plugin:event|emit", kLocalPage, "main", launch->key);
  request.body = R"({"event":"deep-link://new-url","payload":["larkmoor://app/x"]})";
  launch->send(std::move(request));
  // The response shows that the worker has handled the emit. Only then does an empty list of calls
  // prove that the listener was put off and not just that the emit had yet to happen.
  ASSERT_TRUE(launch->wait_for_responses(1));
  {
    const std::lock_guard lock(mutex);
    EXPECT_TRUE(calls.empty()) << "called before the main thread ran its queue";
  }
  launch->finish();
  EXPECT_EQ(protocol_answer(launch->responses()), ok(nullptr));
  // The drain runs on the test's thread, so this is the thread id the listener must have seen. The
  // braces around the single text make a JSON array of one element, as the request's payload is.
  EXPECT_THAT(calls, ElementsAre(Pair(std::this_thread::get_id(), nlohmann::json{"larkmoor://app/x"})));
}

// What keeps the test above honest: a window operation from a worker ends the test run.
TEST(FakePlatformDeathTest, AWindowOperationOffTheMainThreadAborts) {
  platform::FakePlatform fake;
  // googletest runs the statement in a child process and looks for the text in what that writes to
  // stderr. The join keeps the child from leaving the statement before its thread has reached the
  // call.
  EXPECT_DEATH(std::thread([&fake] { (void)fake.has_window("main"); }).join(), "off the main thread");
}

TEST(CommandRouter, SchemeAnswersBeforeDispatch) {
  struct Case {
    std::string what;
    platform::SchemeRequest request;
    int status;
    std::string body;
  };
  // These requests are stopped ahead of the command itself, so they get a plain-text body with an
  // error status. Refusals from the command stage come with status 200 and a Shell-Response header
  // instead. The cases also fix the order of the checks: the "ghost" request without headers
  // reports the web view and not the missing key.
  const Case cases[] = {
      {"decoding failure", platform::SchemeRequest{"main", "POST", "ipc://localhost/x", {}, "{}"}, 500,
       "missing Shell-Invoke-Key header"},
      {"web view gone", post_request("plugin:app|shell_version", kLocalPage, "ghost", "AAAAAAAAAAAAAAAAAAAA"),
       500, "failed to acquire webview reference"},
      {"web view gone, checked before decoding",
       platform::SchemeRequest{"ghost", "POST", "ipc://localhost/x", {}, ""}, 500,
       "failed to acquire webview reference"},
      {"PUT", platform::SchemeRequest{"main", "PUT", "ipc://localhost/x", {}, ""}, 405,
       "only POST and OPTIONS are allowed"},
      {"lower-case post", platform::SchemeRequest{"main", "post", "ipc://localhost/x", {}, ""}, 405,
       "only POST and OPTIONS are allowed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto launch = Launch::start();
    ASSERT_NE(launch, nullptr);
    launch->send(c.request);
    launch->finish();
    const auto responses = launch->responses();
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].status, c.status);
    EXPECT_EQ(responses[0].body, c.body);
    // Error answers carry the cross-origin headers as well: without them the page's script could
    // not read the status or the text. The list is exact, so a header more or less fails too.
    EXPECT_THAT(responses[0].headers,
                UnorderedElementsAre(Pair("Access-Control-Allow-Origin", "*"),
                                     Pair("Access-Control-Expose-Headers", "Shell-Response"),
                                     Pair("Content-Type", "text/plain")));
  }
}

TEST(CommandRouter, OptionsIsAnsweredWithAnyHeaderAllowed) {
  auto launch = Launch::start();
  ASSERT_NE(launch, nullptr);
  // A preflight carries none of the bridge's headers, and may come for a web view that is gone.
  launch->send(platform::SchemeRequest{"ghost", "OPTIONS", "ipc://localhost/plugin%3Aapp%7Cversion", {}, ""});
  launch->finish();
  const auto responses = launch->responses();
  // "ghost" is a window that was not made, yet the preflight is answered with 200, whereas a POST
  // for that label gets a 500. The empty header list shows that no key is asked for either.
  ASSERT_EQ(responses.size(), 1u);
  EXPECT_EQ(responses[0].status, 200);
  EXPECT_EQ(responses[0].body, "");
  EXPECT_THAT(responses[0].headers,
              UnorderedElementsAre(Pair("Access-Control-Allow-Origin", "*"),
                                   Pair("Access-Control-Expose-Headers", "Shell-Response"),
                                   Pair("Access-Control-Allow-Headers", "*")));
}

// Malformed texts that hold the launch key somewhere (the transport's own, gone wrong) are reported in the
// page's console; the same texts without it are dropped unread, as a scheme request without the key is.
TEST(CommandRouter, MalformedMessageLogsOneJsonErrorAndRunsNothing) {
  // Stands where the key will go, since each launch brings its own; the loop replaces it once with
  // the real key and once with another one.
  const std::string key = "@KEY@";
  // Each text fails in its own way: no JSON at all, an object without the message's fields, an
  // array, a callback id below zero, and a string with the byte 0xFF, which cannot occur in UTF-8.
  const std::string texts[] = {"not json " + key, "{\"k\":\"" + key + "\"}", "[\"" + key + "\"]",
                               R"({"cmd":"plugin:app|version","callback":-1,"k":")" + key + "\"}",
                               "{\"cmd\":\"\xFF\",\"k\":\"" + key + "\"}"};
  for (const std::string& with_placeholder : texts) {
    SCOPED_TRACE(with_placeholder);
    auto launch = Launch::start();
    ASSERT_NE(launch, nullptr);
    std::string text = with_placeholder;
    text.replace(text.find(key), key.size(), launch->key);
    std::string without_key = with_placeholder;
    without_key.replace(without_key.find(key), key.size(), "AAAAAAAAAAAAAAAAAAAA");
    // The text without the key goes first. One script in total, checked below, then shows that
    // this one was dropped and that only the second was reported.
    launch->send(platform::ScriptMessage{"main", without_key, kLocalPage});
    launch->send(platform::ScriptMessage{"main", text, kLocalPage});
    launch->finish();
    const auto scripts = launch->evaluated("main");
    ASSERT_EQ(scripts.size(), 1u);
    const std::string& script = scripts[0];
    // The prefix "console.error(" is 14 characters long. The substring below starts after it and
    // leaves out 15 in all, the prefix and the closing bracket, so just the argument is parsed.
    ASSERT_TRUE(script.starts_with("console.error(") && script.ends_with(")")) << script;
    // The argument is one JSON string (valid UTF-8 even when the message was not) that the page logs.
    const auto argument = nlohmann::json::parse(script.substr(14, script.size() - 15), nullptr, false);
    ASSERT_TRUE(argument.is_string()) << script;
    EXPECT_THAT(argument.get<std::string>(), StartsWith("JSON error: "));
    // Decodes the same text directly to learn the expected error, so that the decoder's wording is
    // not repeated here.
    const auto decoded = ipc::decode_message(text, url::parse(kLocalPage).value());
    ASSERT_FALSE(decoded.has_value());
    // An error that quotes bytes outside printable ASCII may look different once it has been made
    // into valid UTF-8 for the script, so the exact comparison is made only for plain texts.
    if (std::ranges::all_of(decoded.error(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
      EXPECT_EQ(argument.get<std::string>(), decoded.error());
    }
  }
}

// What the JSON reader throws on must end as an answer to the page, not take the shell down. A message is
// parsed before its key can be compared (the key is inside), so a remote page that writes the key into a
// message that does not decode reaches the reader.
TEST(CommandRouter, NumberTooLargeForTheReaderIsAnsweredNotThrown) {
  auto launch = Launch::start();
  ASSERT_NE(launch, nullptr);
  platform::SchemeRequest request = post_request("plugin:app|shell_version", kLocalPage, "main", launch->key);
  // Well-formed as JSON, but beyond the range of a double, which ends near 1.8e308: the reader
  // fails on the value and not on the grammar.
  request.body = "1e999";
  EXPECT_NO_THROW(launch->send(std::move(request)));
  // The key stands in the text as a mere array element. That is enough for the error to be logged,
  // even though the page is remote.
  EXPECT_NO_THROW(
      launch->send(platform::ScriptMessage{"main", "[1e999,\"" + launch->key + "\"]", kRemotePage}));
  launch->finish();
  const auto responses = launch->responses();
  ASSERT_EQ(responses.size(), 1u);
  EXPECT_EQ(responses[0].status, 500);
  EXPECT_THAT(responses[0].body, HasSubstr("1e999"));
  const auto scripts = launch->evaluated("main");
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_THAT(scripts[0], StartsWith("console.error(\"JSON error: "));
}

// A scheme request's body is parsed only once its key header holds the launch key: without it nothing is
// read, not even a body that would fail. Bodies and messages past the limits are refused without reading.
TEST(CommandRouter, BodiesAreReadOnlyWithTheKeyAndWithinTheLimits) {
  auto launch = Launch::start();
  ASSERT_NE(launch, nullptr);
  platform::SchemeRequest without_key =
      post_request("plugin:app|shell_version", kLocalPage, "main", "AAAAAAAAAAAAAAAAAAAA");
  // Opens kMaxJsonDepth + 2 arrays and closes none, so reading it would fail on both depth and
  // syntax. Since only two responses are expected in the end, an error from this body would show.
  without_key.body = "[" + std::string(ipc::kMaxJsonDepth + 1, '[');
  launch->send(std::move(without_key));
  platform::SchemeRequest too_long =
      post_request("plugin:app|shell_version", kLocalPage, "main", launch->key);
  // The request only carries the mark of a body that was too long, so the limit of 67108864 bytes
  // (64 * 1024 * 1024) is tested without building one.
  too_long.body_too_long = true;
  launch->send(std::move(too_long));
  platform::SchemeRequest over_capacity =
      post_request("plugin:app|shell_version", kLocalPage, "main", launch->key);
  over_capacity.over_capacity = true;
  launch->send(std::move(over_capacity));
  // The last field marks the message as too long. Its text is empty, so there is no key to find,
  // and the error is logged all the same.
  launch->send(platform::ScriptMessage{"main", "", kLocalPage, true});
  launch->finish();
  const auto responses = launch->responses();
  // Three scheme requests went out and two answers are expected. The indexes follow the order of
  // sending: the long body first, then the one over capacity.
  ASSERT_EQ(responses.size(), 2u) << "the request without the key is answered";
  EXPECT_EQ(responses[0].status, 413);
  EXPECT_EQ(responses[0].body, "request body longer than 67108864 bytes");
  EXPECT_EQ(responses[1].status, 503);
  EXPECT_EQ(responses[1].reason, "Service Unavailable");
  for (const auto& response : responses) {
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), "*");
  }
  EXPECT_THAT(launch->evaluated("main"),
              ElementsAre(R"(console.error("JSON error: message longer than 67108864 characters"))"));
}

// A message takes its text's share of the one budget of bodies in flight before its text is copied, and keeps
// it until it has been dispatched; one that finds the budget spent is refused unread and holds nothing.
TEST(CommandRouter, MessagesHoldTheBodyBudgetUntilDispatchedAndOneOverItIsRefused) {
  auto launch = Launch::start();
  ASSERT_NE(launch, nullptr);
  platform::ScriptMessage admitted = message("plugin:app|version", kLocalPage, "main", launch->key);
  // The budget holds one message of this size and 10 bytes more. The text is far longer than 10
  // bytes, so a second share of the same size cannot fit while the first is held.
  auto budget = std::make_shared<ByteBudget>(admitted.text.size() + 10);
  admitted.reservation = std::make_shared<ByteReservation>(budget);
  ASSERT_TRUE(admitted.reservation->take(admitted.text.size()));
  platform::ScriptMessage refused{"main", "", kLocalPage};
  refused.reservation = std::make_shared<ByteReservation>(budget);
  // take() returns false when the share does not fit, and that result becomes the mark the handler
  // acts on. The share asked for is the admitted message's size, as the refused text is left
  // empty.
  refused.over_capacity = !refused.reservation->take(admitted.text.size());
  ASSERT_TRUE(refused.over_capacity) << "the budget has room for one";
  // Sent while the admitted message still holds its share. What is held afterwards must be exactly
  // that share: more would mean the refused message took something, less that it gave back what
  // was not its own.
  launch->send(std::move(refused));
  EXPECT_EQ(budget->held.load(), admitted.text.size()) << "the refused message gave its share back";
  launch->send(std::move(admitted));
  launch->finish();
  // Read only after finish(), because the share is given back when the command has been
  // dispatched, which may happen on a worker.
  EXPECT_EQ(budget->held.load(), 0u) << "the dispatched message gave its share back";
  const auto scripts = launch->evaluated("main");
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0], R"(console.error("too many messages in flight; try again when some are answered"))");
  const auto answer = message_answer({scripts[1]});
  ASSERT_TRUE(answer.has_value()) << scripts[1];
  EXPECT_TRUE(answer->ok) << scripts[1];
}

// The engine is asked for an "ipc" request's body only for a POST that carries the launch key in its head:
// any other body (a Blob's among them, which the engine cannot hand over) is never asked for.
TEST(CommandRouter, OnlyACommandRequestWithTheLaunchKeyHasItsBodyRead) {
  auto launch = Launch::start();
  ASSERT_NE(launch, nullptr);
  // The gate is called directly with request heads, the way the engine would before it reads a
  // body. No command is run, so a plain yes or no is all there is to compare.
  const platform::SchemeBodyGate& reads_body = launch->ipc_route().reads_body;
  ASSERT_TRUE(reads_body);
  struct Case {
    const char* name;
    platform::SchemeRequest head;
    bool read;
  };
  platform::SchemeRequest get = post_request("plugin:app|version", kLocalPage, "main", launch->key);
  get.method = "GET";
  platform::SchemeRequest lower_case = post_request("plugin:app|version", kLocalPage, "main", "");
  // Replaces all the headers built above, so the only key left is the one under the lower-case
  // name, and the match must ignore case.
  lower_case.headers = {{"shell-invoke-key", launch->key}};
  const Case cases[] = {
      {"the launch key", post_request("plugin:app|version", kLocalPage, "main", launch->key), true},
      {"the header name in lower case", lower_case, true},
      {"another key", post_request("plugin:app|version", kLocalPage, "main", "AAAAAAAAAAAAAAAAAAAA"), false},
      {"the key and more", post_request("plugin:app|version", kLocalPage, "main", launch->key + "x"), false},
      {"no key header", platform::SchemeRequest{"main", "POST", "ipc://localhost/x", {}, {}}, false},
      {"not a POST", get, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reads_body(c.head), c.read) << c.name;
  }
  launch->finish();
}

TEST(CommandRouter, ChannelDataIsFetchedOnceOverTheScheme) {
  auto launch = Launch::start();
  ASSERT_NE(launch, nullptr);
  // The payload is queued for "main" and asked for from "main". The zero and the 255 show that raw
  // bytes pass unchanged, neither cut short nor turned into text.
  const std::uint32_t id = launch->app->channel_data().push("main", ipc::Bytes{0, 1, 255});
  const auto fetch = [&] {
    launch->send(post_request("plugin:__SHELL_CHANNEL__|fetch", kLocalPage, "main", launch->key,
                              {{"Shell-Channel-Id", std::to_string(id)}}));
  };
  fetch();
  // Commands run on worker threads, so two fetches sent together could finish in either order.
  // Waiting for the first makes sure that responses[0] is the one that got the data.
  ASSERT_TRUE(launch->wait_for_responses(1));
  fetch();
  launch->finish();
  const auto responses = launch->responses();
  ASSERT_EQ(responses.size(), 2u);
  EXPECT_EQ(header(responses[0], "Shell-Response"), "ok");
  EXPECT_EQ(header(responses[0], "Content-Type"), "application/octet-stream");
  // The length is given because the first byte is zero: built from the literal alone, the expected
  // string would be empty.
  EXPECT_EQ(responses[0].body, std::string("\x00\x01\xFF", 3));
  EXPECT_EQ(protocol_answer({responses[1]}), refused("data not found"));
}

TEST(CommandRouter, ChannelDataIsFetchedOverMessagesWithTheHeaderOption) {
  struct Case {
    std::string what;
    nlohmann::json options;
    Answer answer;
  };
  // The entry queued in the loop gets id 0 in each new app, so "0" finds it and "1" does not. A
  // header that is not a number is answered like a missing one.
  const Case cases[] = {
      {"queued id",
       {{"headers", {{"Shell-Channel-Id", "0"}}}, {"customProtocolIpcBlocked", true}},
       ok({{"big", 1}})},
      {"another id", {{"headers", {{"Shell-Channel-Id", "1"}}}}, refused("data not found")},
      {"no header", nlohmann::json::object(), refused("missing channel id header")},
      {"not a number", {{"headers", {{"Shell-Channel-Id", "zero"}}}}, refused("missing channel id header")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto launch = Launch::start();
    ASSERT_NE(launch, nullptr);
    ASSERT_EQ(launch->app->channel_data().push("main", nlohmann::json{{"big", 1}}), 0u);
    launch->send(message("plugin:__SHELL_CHANNEL__|fetch", kLocalPage, "main", launch->key, c.options));
    launch->finish();
    EXPECT_EQ(message_answer(launch->evaluated("main")), c.answer);
  }
}

// ---- Channels -----------------------------------------------------------------------------------------

constexpr std::uint32_t kChannelId = 42;
// The 42 in this text has to match kChannelId, or direct_object() would recognise none of the
// channel's scripts.
const std::string kRunCallback = "window.__SHELL_INTERNALS__.runCallback(42, ";

// A JSON text of exactly `size` bytes.
nlohmann::json json_of_size(std::size_t size) {
  // The two quotes around the text count towards the size, and 'x' needs no escaping: a size of
  // 8191 takes 8189 characters. The size must be at least 2, since the unsigned subtraction would
  // wrap below that.
  return std::string(size - 2, 'x');
}

ipc::Bytes bytes_of_size(std::size_t size) {
  ipc::Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    // Keeps the low eight bits of i * 7: index 37 gives 259 and so 3. As 7 is odd, 256 bytes in a
    // row take each value once, so a lost or moved byte shows.
    bytes[i] = static_cast<std::uint8_t>(i * 7);
  }
  return bytes;
}

// The object a direct message script hands to the channel's callback, read back; "message" of a raw
// message is written as `new Uint8Array([...]).buffer` and comes back as the array of byte values.
std::optional<nlohmann::json> direct_object(const std::string& script) {
  if (!script.starts_with(kRunCallback) || !script.ends_with(")")) {
    return std::nullopt;
  }
  std::string object = script.substr(kRunCallback.size(), script.size() - kRunCallback.size() - 1);
  const std::string raw_start = "new Uint8Array(";
  const std::string raw_end = ").buffer";
  // The constructor call is JavaScript and not JSON, so it is cut out around its argument before
  // parsing: "new Uint8Array([0,7]).buffer" leaves "[0,7]". A script without it is parsed as it
  // stands.
  if (const std::size_t start = object.find(raw_start); start != std::string::npos) {
    const std::size_t end = object.find(raw_end, start);
    if (end == std::string::npos) {
      return std::nullopt;
    }
    object = object.substr(0, start) +
             object.substr(start + raw_start.size(), end - start - raw_start.size()) +
             object.substr(end + raw_end.size());
  }
  return nlohmann::json::parse(object, nullptr, false);
}

class ChannelTest : public ::testing::Test {
 protected:
  // The order of the members matters: the channel uses the queue and adds to scripts_, and
  // dropping it sends an end marker. It is declared last so that it is destroyed first, while both
  // still exist.
  ChannelDataQueue queue_;
  std::vector<std::string> scripts_;
  Channel channel_{kChannelId, "main", queue_,
                   [this](std::string script) { scripts_.push_back(std::move(script)); }};
};

TEST_F(ChannelTest, SmallMessagesAreEvaluatedDirectlyLargeOnesQueued) {
  struct Case {
    std::string what;
    ipc::InvokeBody message;
    bool direct;
    nlohmann::json read_back;  // what the callback gets from a direct message
  };
  // The cases sit on both sides of each limit: JSON goes directly up to 8191 bytes and is queued
  // from 8192, raw bytes go directly up to 1023 and are queued from 1024. Empty raw data is still
  // sent, as an empty array.
  const Case cases[] = {
      {"JSON of 8191 bytes", json_of_size(8191), true, json_of_size(8191)},
      {"JSON of 8192 bytes", json_of_size(8192), false, nullptr},
      {"small JSON object", nlohmann::json{{"a", 1}}, true, nlohmann::json{{"a", 1}}},
      {"raw 1023 bytes", bytes_of_size(1023), true, nlohmann::json(bytes_of_size(1023))},
      {"raw 1024 bytes", bytes_of_size(1024), false, nullptr},
      {"no raw bytes", ipc::Bytes{}, true, nlohmann::json::array()},
  };
  // Counts all messages, while queue_id counts just the queued ones. The JSON of 8192 bytes has
  // index 1 and queue id 0, the raw 1024 bytes have index 4 and queue id 1. The index is what
  // carries the order, as a fetched payload may arrive after a later direct message.
  std::uint32_t index = 0;
  std::uint32_t queue_id = 0;  // the first queued payload gets id 0
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    channel_.send(c.message);
    ASSERT_EQ(scripts_.size(), index + 1);
    const std::string& script = scripts_.back();
    if (c.direct) {
      const auto object = direct_object(script);
      ASSERT_TRUE(object.has_value()) << script.substr(0, 200);
      EXPECT_EQ(*object, (nlohmann::json{{"message", c.read_back}, {"index", index}}));
      if (std::holds_alternative<ipc::Bytes>(c.message)) {
        EXPECT_THAT(script, HasSubstr("new Uint8Array(["));
      }
    } else {
      EXPECT_THAT(script, HasSubstr(R"(invoke("plugin:__SHELL_CHANNEL__|fetch", null, )"));
      EXPECT_THAT(script, HasSubstr("'Shell-Channel-Id': '" + std::to_string(queue_id) + "'"));
      EXPECT_THAT(script,
                  HasSubstr("runCallback(42, { message: response, index: " + std::to_string(index) + " })"));
      EXPECT_THAT(script, HasSubstr("catch(console.error)"));
      // The bound is far below the queued payload of 8192 bytes, so a script that held that
      // payload could not pass.
      EXPECT_LT(script.size(), 1024u) << "the payload itself stays out of the script";
      // The page fetches the payload once; a second fetch finds nothing.
      EXPECT_EQ(queue_.take(queue_id, "other"), std::nullopt) << "only the channel's own web view may fetch";
      // Succeeds after the attempt by "other", which shows that a failed take leaves the entry in
      // the queue.
      EXPECT_EQ(queue_.take(queue_id, "main"), c.message);
      EXPECT_EQ(queue_.take(queue_id, "main"), std::nullopt);
      ++queue_id;
    }
    ++index;
  }
}

TEST_F(ChannelTest, CloseSendsTheEndMarkerWithTheNextIndex) {
  channel_.send(nlohmann::json(1));
  channel_.send(nlohmann::json(2));
  channel_.close();
  // Two messages and the marker. The marker takes the next index, 2, so a page that puts messages
  // in order by index knows that two came before it.
  ASSERT_EQ(scripts_.size(), 3u);
  EXPECT_EQ(direct_object(scripts_[0]), (nlohmann::json{{"message", 1}, {"index", 0}}));
  EXPECT_EQ(direct_object(scripts_[1]), (nlohmann::json{{"message", 2}, {"index", 1}}));
  EXPECT_EQ(direct_object(scripts_[2]), (nlohmann::json{{"end", true}, {"index", 2}}));
}

TEST(Channel, DroppingItSendsTheEndMarkerOnceClosedOrNot) {
  for (const bool close_first : {false, true}) {
    SCOPED_TRACE(close_first ? "closed, then dropped" : "dropped");
    ChannelDataQueue queue;
    std::vector<std::string> scripts;
    {
      // The inner block ends the channel's life before the scripts are counted; the queue and the
      // list outside it are still there when the destructor sends its marker.
      Channel channel(kChannelId, "main", queue,
                      [&](std::string script) { scripts.push_back(std::move(script)); });
      channel.send(nlohmann::json(1));
      if (close_first) {
        channel.close();
        // A second close must send nothing, and neither may the destructor after it. That is why
        // two scripts are expected in both rounds: the message and one end marker.
        channel.close();
      }
    }
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(direct_object(scripts[1]), (nlohmann::json{{"end", true}, {"index", 1}}));
  }
}

// A page that has gone (a new document committed, or its web view closed) leaves nothing behind: neither the
// payloads queued for it nor its listeners. Other web views keep theirs.
// A resource that says whether it was closed.
struct ClosedResource final : Resource {
  [[nodiscard]] std::string_view kind() const override { return "closed"; }
  void close() override { closed = true; }
  bool closed = false;
};

TEST(CommandRouter, WhatAPageLeftBehindGoesWithIt) {
  using Kind = platform::WindowEvent::Kind;
  // Both ways for a page to go must clean up alike: a new document in the same web view, and the
  // web view being closed.
  for (const Kind gone : {Kind::kDocumentCommitted, Kind::kDestroyed}) {
    SCOPED_TRACE(gone == Kind::kDocumentCommitted ? "new document" : "web view closed");
    auto launch = Launch::start();
    ASSERT_NE(launch, nullptr);
    App& app = *launch->app;
    const std::uint32_t in_main = app.channel_data().push("main", nlohmann::json("a"));
    const std::uint32_t in_main2 = app.channel_data().push("main2", nlohmann::json("b"));
    // Keeps a share in each resource, so its closed flag can still be read after the table has let
    // go of it.
    std::map<std::string, std::pair<std::shared_ptr<ClosedResource>, std::uint32_t>> made;
    for (const char* label : {"main", "main2"}) {
      (void)app.events().listen_from_page(label, "ping", EventTarget{}, 7);
      auto resource = std::make_shared<ClosedResource>();
      made[label] = {resource, app.resources(label).add(resource).value()};
    }
    // Raised for "main" only; all that was set up for "main2" is the control that must survive.
    launch->fake.engine.on_window_event(platform::WindowEvent{gone, "main", {}, {}, 1.0, {}});
    EXPECT_TRUE(made["main"].first->closed);
    EXPECT_FALSE(app.resources("main").get(made["main"].second, "closed").has_value());
    EXPECT_FALSE(made["main2"].first->closed);
    EXPECT_TRUE(app.resources("main2").get(made["main2"].second, "closed").has_value());
    // Emitted after the page has gone, so a listener still registered for "main" would be given a
    // script, which is counted further down.
    app.events().emit("ping", nullptr);
    EXPECT_EQ(app.channel_data().take(in_main, "main"), std::nullopt);
    EXPECT_EQ(app.channel_data().take(in_main2, "main2"), (ipc::InvokeBody(nlohmann::json("b"))));
    // Scripts for a page are run from the main-thread queue, so the deliveries can be counted only
    // after this. It also ends the app, and the reference app must not be used any more.
    launch->finish();
    const auto delivered = [&](std::string_view label) {
      return std::ranges::count_if(launch->evaluated(label), [](const std::string& script) {
        return script.find(kListenersFunctionName) != std::string::npos;
      });
    };
    EXPECT_EQ(delivered("main"), 0);
    EXPECT_EQ(delivered("main2"), 1);
  }
}

TEST(ChannelDataQueue, IdsCountUpFromZeroAndEachEntryIsTakenOnceByItsOwnWebView) {
  ChannelDataQueue queue;
  // Taking from an empty queue finds nothing, and it uses up no id: the first push still gets 0.
  EXPECT_EQ(queue.take(0, "main"), std::nullopt);
  EXPECT_EQ(queue.push("main", nlohmann::json("a")), 0u);
  EXPECT_EQ(queue.push("main", ipc::Bytes{1, 2}), 1u);
  // Entry 1 is taken before entry 0, so the queue is searched by id and not emptied from the
  // front.
  EXPECT_EQ(queue.take(1, "main"), (ipc::InvokeBody(ipc::Bytes{1, 2})));
  EXPECT_EQ(queue.take(1, "main"), std::nullopt);
  EXPECT_EQ(queue.push("second", nlohmann::json("c")), 2u);  // ids are never reused
  // Ids are easy to guess, so another web view's guess finds nothing and leaves the entry in place.
  EXPECT_EQ(queue.take(2, "main"), std::nullopt);
  EXPECT_EQ(queue.take(0, "main"), (ipc::InvokeBody(nlohmann::json("a"))));
  EXPECT_EQ(queue.take(2, "second"), (ipc::InvokeBody(nlohmann::json("c"))));
}

TEST(ParseChannelArgument, Table) {
  struct Case {
    std::string text;
    std::optional<std::uint32_t> id;
    std::string error;
  };
  // The two errors mark the two steps: a text that does not start with the exact prefix is no
  // channel string, and a rest that is not wholly a number of 32 bits is no channel ID. A leading
  // plus is accepted, 4294967295 is the largest id, and 4294967296 is refused instead of wrapping
  // to 0.
  const Case cases[] = {
      {"__CHANNEL__:5", 5, ""},
      {"__CHANNEL__:+5", 5, ""},
      {"__CHANNEL__:0", 0, ""},
      {"__CHANNEL__:4294967295", 4294967295u, ""},
      {"nope", std::nullopt, "invalid channel string"},
      {"", std::nullopt, "invalid channel string"},
      {"__channel__:5", std::nullopt, "invalid channel string"},
      {" __CHANNEL__:5", std::nullopt, "invalid channel string"},
      {"__CHANNEL__5", std::nullopt, "invalid channel string"},
      {"__CHANNEL__:-1", std::nullopt, "invalid channel ID"},
      {"__CHANNEL__:", std::nullopt, "invalid channel ID"},
      {"__CHANNEL__:+", std::nullopt, "invalid channel ID"},
      {"__CHANNEL__:4294967296", std::nullopt, "invalid channel ID"},
      {"__CHANNEL__:5x", std::nullopt, "invalid channel ID"},
      {"__CHANNEL__: 5", std::nullopt, "invalid channel ID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = parse_channel_argument(c.text);
    if (c.id) {
      ASSERT_TRUE(parsed.has_value()) << parsed.error();
      EXPECT_EQ(*parsed, *c.id);
    } else {
      ASSERT_FALSE(parsed.has_value());
      EXPECT_EQ(parsed.error(), c.error);
    }
  }
}

// ---- Resource tables ----------------------------------------------------------------------------------

class Counted : public Resource {
 public:
  // Only a view of the kind is kept, so the text must outlive the resource; the tests pass string
  // literals.
  explicit Counted(std::string_view kind) : kind_(kind) {}
  [[nodiscard]] std::string_view kind() const override { return kind_; }
  // A count and not a flag, so that a second close would be seen.
  void close() override { ++closed; }
  int closed = 0;

 private:
  std::string_view kind_;
};

TEST(ResourceTable, IdsAreDistinctAndEachResourceClosesOnce) {
  ResourceTable table;
  std::vector<std::shared_ptr<Counted>> images;
  std::vector<std::uint32_t> ids;
  for (int i = 0; i < 64; ++i) {
    images.push_back(std::make_shared<Counted>("image"));
    const auto id = table.add(images.back());
    ASSERT_TRUE(id.has_value()) << id.error().message;
    ids.push_back(*id);
  }
  // A set drops duplicates, so equal sizes mean that all 64 ids differ.
  EXPECT_EQ(std::set(ids.begin(), ids.end()).size(), ids.size());

  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto found = table.get(ids[i], "image");
    ASSERT_TRUE(found.has_value());
    // Compares addresses: the table must hand back the very object that was added under the id,
    // not just one of the right kind.
    EXPECT_EQ(found->get(), images[i].get());
  }

  ASSERT_TRUE(table.close(ids[0]).has_value());
  EXPECT_EQ(images[0]->closed, 1);
  EXPECT_EQ(images[1]->closed, 0);
  // Closing again is an error, and the count checked below stays at 1, so the resource itself is
  // not reached a second time.
  const auto again = table.close(ids[0]);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message, "The resource id " + std::to_string(ids[0]) + " is invalid.");
  EXPECT_EQ(images[0]->closed, 1);
  const auto gone = table.get(ids[0], "image");
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().message, "The resource id " + std::to_string(ids[0]) + " is invalid.");
}

TEST(ResourceTable, AnotherKindLooksLikeAMissingId) {
  ResourceTable table;
  const auto id = table.add(std::make_shared<Counted>("menu"));
  ASSERT_TRUE(id.has_value());
  const auto as_image = table.get(*id, "image");
  ASSERT_FALSE(as_image.has_value());
  // The text is the same as for an id that does not exist, so the caller does not learn that the
  // id belongs to something else. The entry stays usable under its own kind.
  EXPECT_EQ(as_image.error().message, "The resource id " + std::to_string(*id) + " is invalid.");
  EXPECT_TRUE(table.get(*id, "menu").has_value());
  EXPECT_EQ(invalid_resource_id(7), "The resource id 7 is invalid.");
}

// ---- Command arguments --------------------------------------------------------------------------------

CommandCall call_with(ipc::InvokeBody body) {
  // The argument readers take the command's name for their error texts from here, which is why the
  // expected texts say "close" and not "plugin:resources|close". The other fields are only filled
  // in, and responses are thrown away.
  return CommandCall{"close",
                     ipc::InvokeRequest{"plugin:resources|close",
                                        1,
                                        2,
                                        url::parse("shell://localhost").value(),
                                        std::move(body),
                                        {},
                                        "key"},
                     "main",
                     "main",
                     {},
                     [](ipc::InvokeResponse) {}};
}

// The argument as read, or the error text.
template <typename T>
std::string outcome_of(const std::expected<T, std::string>& read) {
  if (!read) {
    return read.error();
  }
  // Writes the value as JSON after a fixed start, so that a value and an error text cannot be
  // confused in one string comparison: 7 gives "read as 7".
  return "read as " + nlohmann::json(*read).dump();
}

const std::string kInvalidRid = "invalid args `rid` for command `close`: ";

TEST(CommandArguments, RequiredArgumentTexts) {
  struct Case {
    std::string what;
    ipc::InvokeBody body;
    std::string outcome;  // exact, or (ending in ": ") the start of an error text
  };
  const Case cases[] = {
      {"number", nlohmann::json{{"rid", 7}}, "read as 7"},
      {"largest id", nlohmann::json{{"rid", 4294967295u}}, "read as 4294967295"},
      {"absent", nlohmann::json::object(), "command close missing required key rid"},
      {"null", nlohmann::json{{"rid", nullptr}}, "command close missing required key rid"},
      {"bytes payload", ipc::Bytes{1},
       "command close expected a value for key rid but the IPC call used a bytes payload"},
      {"text", nlohmann::json{{"rid", "7"}}, kInvalidRid},
      {"object", nlohmann::json{{"rid", {{"id", 7}}}}, kInvalidRid},
      {"array", nlohmann::json{{"rid", {7}}}, kInvalidRid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string outcome = outcome_of(argument<std::uint32_t>(call_with(c.body), "rid"));
    // A wrong type is described by the JSON reader, whose wording the test leaves open: only the
    // start is compared, and something must follow it. The other outcomes are compared in full.
    if (c.outcome.ends_with(": ")) {
      EXPECT_THAT(outcome, StartsWith(c.outcome));
      EXPECT_GT(outcome.size(), c.outcome.size()) << "the reader's description follows";
    } else {
      EXPECT_EQ(outcome, c.outcome);
    }
  }
}

// A number that is no unsigned 32-bit integer is present but cannot be read as one: the page must get the
// argument error, not a different, wrapped, truncated or converted id.
TEST(CommandArguments, NumbersOutsideTheArgumentTypeAreRefused) {
  // Plain conversion would turn most of these into a usable id: -1 into 4294967295, -4294967295
  // into 1, 4294967296 into 0, and both 1.5 and true into 1. The command would then act on some
  // other resource.
  const nlohmann::json values[] = {-1, -4294967295, 4294967296u, 1.5, 1e300, true};
  for (const nlohmann::json& value : values) {
    SCOPED_TRACE(value.dump());
    EXPECT_THAT(outcome_of(argument<std::uint32_t>(call_with(nlohmann::json{{"rid", value}}), "rid")),
                StartsWith(kInvalidRid));
  }
}

TEST(CommandArguments, OptionalArgumentsAreNothingWhenAbsentOrNull) {
  struct Case {
    std::string what;
    ipc::InvokeBody body;
    std::optional<std::string> value;
    std::string error;  // exact, or (ending in ": ") the start of the text
  };
  // Being absent and being null both read as nothing, without an error. A value of the wrong type
  // or a bytes payload, even an empty one, is still refused, so a mistake by the page is not taken
  // for an argument left out.
  const Case cases[] = {
      {"absent", nlohmann::json::object(), std::nullopt, ""},
      {"null", nlohmann::json{{"label", nullptr}}, std::nullopt, ""},
      {"text", nlohmann::json{{"label", "main"}}, "main", ""},
      {"number", nlohmann::json{{"label", 5}}, std::nullopt, "invalid args `label` for command `close`: "},
      {"bytes payload", ipc::Bytes{}, std::nullopt,
       "command close expected a value for key label but the IPC call used a bytes payload"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto label = optional_argument<std::string>(call_with(c.body), "label");
    if (c.error.empty()) {
      ASSERT_TRUE(label.has_value()) << label.error();
      // Compares two optionals, so for the absent and null cases it requires that there is no
      // value, and not an empty text.
      EXPECT_EQ(*label, c.value);
    } else if (c.error.ends_with(": ")) {
      ASSERT_FALSE(label.has_value());
      EXPECT_THAT(label.error(), StartsWith(c.error));
      EXPECT_GT(label.error().size(), c.error.size());
    } else {
      ASSERT_FALSE(label.has_value());
      EXPECT_EQ(label.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace larkmoor
