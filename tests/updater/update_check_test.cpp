// The update check against a loopback update server: endpoint order and outcomes, the request it sends, the
// manifest forms, and the transport's rules (https only, time limit, proxy, size cap).
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "base/json_depth.hpp"
#include "loopback_server.hpp"
#include "updater/update_check.hpp"
#include "updater/update_download.hpp"

namespace larkmoor::updater {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;
using testing::LoopbackServer;
using testing::ScratchFolder;
using ::testing::StartsWith;

// libcurl words a time that ran out by where its loop notices it: the connect step says "Failed to connect
// ... Timeout was reached" or "Connection timeout after N ms", the transfer "... timed out after N ms". Which
// step a loaded machine is in when the time is up is not the test's to choose.
::testing::Matcher<std::string> GivenUpForTime() {
  return AnyOf(HasSubstr("Timeout was reached"), HasSubstr("Connection timeout after"),
               HasSubstr("timed out"));
}

// The check only carries the signature along as text, so these tests compare it as a string and
// need no real signing.
const char* const kSignature = "c2lnbmF0dXJl";

// Builds the flat manifest form, with one url and signature at the top level and no table of
// platforms. The version goes in as written, so a test can ask for a leading "v".
std::string dynamic_manifest(const std::string& version) {
  return nlohmann::json{{"version", version},
                        {"notes", "Notes"},
                        {"pub_date", "2026-12-01T10:00:00Z"},
                        {"url", "https://downloads.example/larkmoor.tar.gz"},
                        {"signature", kSignature}}
      .dump();
}

// Fixture for checks over plain http. The constructor writes manifests into a scratch folder that
// the server offers under /files/, at() turns a server path into an endpoint, check() runs the
// updater against a list of them, and paths() tells from the server's record which requests really
// arrived.
class UpdateCheck : public ::testing::Test {
 protected:
  // The server is given the folder's path, so files_ has to exist first. The manifests are written
  // after the server is built, and one test adds its own later still.
  UpdateCheck() : server_(files_.path()) {
    files_.write("newer.json", dynamic_manifest("v0.2.0"));
    files_.write("same.json", dynamic_manifest("0.1.0"));
    // This differs from the running 0.1.0 only in its build metadata. Semantic versioning gives
    // that no weight in precedence, yet DecidesByVersion expects an offer here.
    files_.write("build.json", dynamic_manifest("0.1.0+2"));
    files_.write("older.json", dynamic_manifest("0.0.9"));
    // Valid JSON without a url or signature: the check reports the missing field but still goes on
    // to the next endpoint.
    files_.write("broken.json", R"({"version": "0.2.0"})");
    // This is no JSON at all, which ends the check instead of moving it on to the next endpoint.
    files_.write("not-json.json", "<html>");
    // The form with a table of platforms. "linux-x86_64" is the key that context() leads to, while
    // "x" is found only when a test names it as the target.
    files_.write("static.json",
                 nlohmann::json{{"version", "0.2.0"},
                                {"platforms",
                                 {{"x", {{"url", "https://d.example/x"}, {"signature", "x"}}},
                                  {"linux-x86_64", {{"url", "https://d.example/l"}, {"signature", "l"}}}}}}
                     .dump());
    // One byte over the cap: 1048577 spaces against a limit of 1048576, so the size alone decides
    // the outcome.
    files_.write("huge.json", std::string(kMaxManifestSize + 1, ' '));
  }

  [[nodiscard]] std::string at(const std::string& path) const { return server_.origin() + path; }

  // Settings with these endpoints; plain http is allowed, as the server speaks it.
  static UpdaterSettings settings(const std::vector<std::string>& endpoints) {
    UpdaterSettings settings;
    for (const std::string& endpoint : endpoints) {
      // The parse result is dereferenced unchecked, so an endpoint given here must be one that
      // url::parse accepts, its {{...}} placeholders included.
      settings.endpoints.push_back(*url::parse(endpoint));
    }
    // Checking for an update does not use the key, so any text will do; the download tests need a
    // real one.
    settings.pubkey = "key";
    settings.insecure_transport = true;
    return settings;
  }

  // The running program as the check sees it. These values fill the placeholders, giving linux,
  // x86_64, app and 0.1.0 in the request path, and the last one comes back as the update's
  // bundle_path.
  static CheckContext context(std::string_view version = "0.1.0") {
    return {*parse_semver(version), "linux", "x86_64", "app", "/opt/larkmoor"};
  }

  // The result has three outcomes: an error, a successful check with nothing to offer (an empty
  // optional), or an update. Tests therefore look at the outer has_value() before the inner one.
  std::expected<std::optional<PendingUpdate>, std::string> check(const std::vector<std::string>& endpoints,
                                                                 CheckOptions options = {}) {
    return check_for_update(settings(endpoints), context(), std::move(options));
  }

  // Lists the request paths in the order of the server's record. An entry without a path becomes
  // an empty string, which shows up as a mismatch rather than an exception.
  [[nodiscard]] std::vector<std::string> paths() const {
    std::vector<std::string> paths;
    for (const auto& request : server_.requests()) {
      paths.push_back(request.value("path", ""));
    }
    return paths;
  }

  // Declared before server_ because members are built in this order and the server's constructor
  // needs the path; destruction runs in reverse, so the server goes before its folder.
  ScratchFolder files_;
  LoopbackServer server_;
};

TEST_F(UpdateCheck, OffersANewerVersionWithItsMetadata) {
  const auto result =
      check({at("/files/newer.json/{{target}}/{{arch}}/{{bundle_type}}/{{current_version}}")});
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_TRUE(result->has_value());
  const PendingUpdate& update = **result;
  // The manifest says "v0.2.0"; the prefix is dropped when the version is parsed, while rawJson in
  // the metadata below keeps the manifest's own spelling.
  EXPECT_EQ(update.version.to_string(), "0.2.0");
  EXPECT_EQ(update.download_url, "https://downloads.example/larkmoor.tar.gz");
  EXPECT_EQ(update.signature, kSignature);
  EXPECT_EQ(update.bundle_path, "/opt/larkmoor");
  // The 7 stands for a resource id chosen by the caller, which must come out unchanged as "rid".
  const nlohmann::json metadata = update_metadata(7, update);
  EXPECT_EQ(metadata, (nlohmann::json{{"rid", 7},
                                      {"currentVersion", "0.1.0"},
                                      {"version", "0.2.0"},
                                      {"date", "2026-12-01T10:00:00Z"},
                                      {"body", "Notes"},
                                      {"rawJson", nlohmann::json::parse(dynamic_manifest("v0.2.0"))}}));
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["path"], "/files/newer.json/linux/x86_64/app/0.1.0");
  const auto& headers = requests[0]["headers"];
  EXPECT_THAT(headers.dump(), HasSubstr(R"(["Accept","application/json"])"));
  EXPECT_THAT(headers.dump(), HasSubstr(R"(["User-Agent","larkmoor-updater/0.1.0"])"));
}

TEST_F(UpdateCheck, DecidesByVersion) {
  const std::pair<const char*, bool> cases[] = {
      {"/files/same.json", false}, {"/files/build.json", true}, {"/files/older.json", false}};
  for (const auto& [path, offered] : cases) {
    const auto result = check({at(path)});
    ASSERT_TRUE(result.has_value()) << path << ": " << result.error();
    EXPECT_EQ(result->has_value(), offered) << path;
  }
  // Allowing downgrades lets 0.0.9 replace 0.1.0, but an equal version is still no update, so the
  // option does not simply offer whatever the server has.
  CheckOptions downgrades;
  downgrades.allow_downgrades = true;
  EXPECT_TRUE(check({at("/files/older.json")}, downgrades)->has_value());
  EXPECT_FALSE(check({at("/files/same.json")}, downgrades)->has_value());
}

TEST_F(UpdateCheck, EndpointsAreTriedInOrderUntilOneAnswers) {
  // Nothing is expected to listen on port 1, so the connection is refused at once and the loopback
  // server records no request for it.
  const std::string unreachable = "http://127.0.0.1:1/files/newer.json";
  // A 204 ends the check with no update, and a body that is no JSON ends it with an error. A
  // failed connection, an error status or a missing field moves on to the next endpoint. If none
  // answers, a connection or field error is reported in preference to a bad status, whichever came
  // first; the general "Could not fetch" text remains for statuses alone.
  struct Case {
    std::vector<std::string> endpoints;
    std::optional<std::string> version;  // offered
    std::string error;                   // or the error's start
    std::vector<std::string> asked;
  };
  // The redirect case shows how the limit counts: /redirect/6 is the first request, five redirects
  // lead on to /redirect/1, and the sixth is refused. That makes six requests, and the manifest
  // itself is not asked for.
  const std::vector<Case> cases = {
      {{at("/status/204"), at("/files/newer.json")}, std::nullopt, "", {"/status/204"}},
      {{at("/status/500"), at("/files/newer.json")}, "0.2.0", "", {"/status/500", "/files/newer.json"}},
      {{at("/files/broken.json"), at("/files/newer.json")},
       "0.2.0",
       "",
       {"/files/broken.json", "/files/newer.json"}},
      {{at("/status/500")},
       std::nullopt,
       "Could not fetch a valid release JSON from the remote",
       {"/status/500"}},
      {{unreachable}, std::nullopt, "Failed to connect", {}},
      {{unreachable, at("/status/404")}, std::nullopt, "Failed to connect", {"/status/404"}},
      {{at("/files/broken.json"), at("/status/500")},
       std::nullopt,
       "the `url` field was not set on the updater response",
       {"/files/broken.json", "/status/500"}},
      {{at("/files/not-json.json"), at("/files/newer.json")},
       std::nullopt,
       "the release JSON could not be read",
       {"/files/not-json.json"}},
      {{at("/redirect/6/files/newer.json")},
       std::nullopt,
       "Maximum (5) redirects followed",
       {"/redirect/6/files/newer.json", "/redirect/5/files/newer.json", "/redirect/4/files/newer.json",
        "/redirect/3/files/newer.json", "/redirect/2/files/newer.json", "/redirect/1/files/newer.json"}},
      {{at("/files/huge.json")},
       std::nullopt,
       "the response is larger than 1048576 bytes",
       {"/files/huge.json"}},
  };
  for (const Case& c : cases) {
    // The server outlives the cases, so without this the paths compared below would include those
    // of earlier cases.
    server_.forget_requests();
    const auto result = check(c.endpoints);
    const std::string what = c.endpoints.front();
    if (c.error.empty()) {
      ASSERT_TRUE(result.has_value()) << what << ": " << result.error();
      EXPECT_EQ(result->has_value(), c.version.has_value()) << what;
      if (c.version && result->has_value()) {
        EXPECT_EQ((*result)->version.to_string(), *c.version) << what;
      }
    } else {
      ASSERT_FALSE(result.has_value()) << what;
      EXPECT_THAT(result.error(), StartsWith(c.error)) << what;
    }
    // Comparing the whole list checks the order as well, and that no endpoint after the deciding
    // one was asked.
    EXPECT_EQ(paths(), c.asked) << what;
  }
}

// A manifest is held to the bridge's nesting limit before it is read: the reader's values are copied and
// destroyed recursively, so a deep enough one would take the checking thread's stack.
TEST_F(UpdateCheck, AManifestNestedTooDeepIsRefusedUnread) {
  // The arrays sit inside the manifest's object, so the total depth is one more than the argument:
  // 127 arrays make 128 levels and pass, 128 make 129 and are refused.
  const auto with_member = [](std::size_t depth) {
    return R"({"version":"0.2.0","url":"https://d.example/u","signature":"s","extra":)" +
           std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  const std::string too_deep =
      "the release JSON could not be read: arrays and objects nested deeper than 128 levels";
  const struct {
    std::string body;
    std::string error;  // empty: an update is offered
  } cases[] = {
      {std::string(200'000, '[') + std::string(200'000, ']'), too_deep},
      {with_member(200'000), too_deep},
      // The manifest object is a level of its own.
      {with_member(kMaxJsonDepth), too_deep},
      {with_member(kMaxJsonDepth - 1), ""},
  };
  for (const auto& [body, error] : cases) {
    // The bodies run to 400,000 characters and more, so only their start goes into a failure
    // message.
    SCOPED_TRACE(body.substr(0, 90));
    files_.write("deep.json", body);
    server_.forget_requests();
    // The second endpoint would offer an update. If a refused manifest merely moved the check on,
    // the result would be an offer and not the expected error.
    const auto result = check({at("/files/deep.json"), at("/files/newer.json")});
    if (error.empty()) {
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_TRUE(result->has_value());
    } else {
      // Substituting a fixed text keeps error() from being called on a result that holds a value,
      // and makes such a failure readable.
      EXPECT_EQ(result.has_value() ? "an answer" : result.error(), error);
      EXPECT_EQ(paths(), std::vector<std::string>{"/files/deep.json"})
          << "a body that is no JSON ends the check";
    }
  }
}

TEST_F(UpdateCheck, TheTargetArgumentNamesThePathAndTheOnlyPlatformKey) {
  CheckOptions options;
  // An explicit target does two things: it replaces "linux" in the path and becomes the key looked
  // up under "platforms". Without it, the second check below falls back to linux-x86_64.
  options.target = "x";
  const auto targeted = check({at("/files/static.json/{{target}}/{{current_version}}")}, options);
  ASSERT_TRUE(targeted.has_value()) << targeted.error();
  EXPECT_EQ((*targeted)->download_url, "https://d.example/x");
  EXPECT_EQ(paths().back(), "/files/static.json/x/0.1.0");
  const auto fallback = check({at("/files/static.json")});
  EXPECT_EQ((*fallback)->download_url, "https://d.example/l");
}

TEST_F(UpdateCheck, ThePagesHeadersGoWithTheRequest) {
  CheckOptions options;
  options.headers = {{"Accept", "application/vnd.larkmoor+json"}, {"X-Channel", "beta"}};
  // Header names are matched without regard to case, so this replaces "X-Channel: beta" instead of
  // adding a second header, and the new spelling of the name is what gets sent.
  set_header(options.headers, "x-channel", "stable");
  ASSERT_TRUE(check({at("/files/newer.json")}, options).has_value());
  const std::string headers = server_.requests().back()["headers"].dump();
  EXPECT_THAT(headers, HasSubstr(R"(["Accept","application/vnd.larkmoor+json"])"));
  EXPECT_THAT(headers, HasSubstr(R"(["x-channel","stable"])"));
  // The page's Accept takes the place of the default one. The vendor type does not contain this
  // text, so finding it would mean that both were sent.
  EXPECT_THAT(headers, ::testing::Not(HasSubstr("application/json")));
  EXPECT_THAT(headers, ::testing::Not(HasSubstr("beta")));
}

// The page's headers may carry its credentials: a redirect to another origin takes only the Accept header.
TEST_F(UpdateCheck, ThePagesHeadersStayWithTheEndpointsOrigin) {
  // This reaches the same server and port under another host name. That is enough to make it a
  // different origin, and one server's record still shows every hop.
  const std::string elsewhere = "http://localhost:" + std::to_string(server_.port());
  CheckOptions options;
  options.headers = {{"Authorization", "Bearer page"}, {"X-Channel", "beta"}};
  // The decision is made for each hop and not once for the chain: in the last case the headers are
  // left out at the other host and return when the redirect leads back, hence true, false, true.
  const struct {
    std::string endpoint;
    std::vector<bool> carried;  // per request, whether the page's headers went with it
  } cases[] = {
      {at("/redirect/2/files/newer.json"), {true, true, true, true}},
      {at("/redirect-to?" + elsewhere + "/files/newer.json"), {true, false}},
      {at("/redirect-to?" + elsewhere + "/redirect-to?" + at("/files/newer.json")), {true, false, true}},
  };
  for (const auto& [endpoint, carried] : cases) {
    server_.forget_requests();
    const auto result = check({endpoint}, options);
    ASSERT_TRUE(result.has_value()) << endpoint << ": " << result.error();
    EXPECT_TRUE(result->has_value()) << endpoint;
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), carried.size()) << endpoint;
    for (std::size_t i = 0; i < requests.size(); ++i) {
      const std::string headers = requests[i]["headers"].dump();
      EXPECT_EQ(headers.find("Bearer page") != std::string::npos, carried[i]) << endpoint << " #" << i;
      EXPECT_EQ(headers.find("X-Channel") != std::string::npos, carried[i]) << endpoint << " #" << i;
      // Accept must be present on every hop, including those from which the page's headers are
      // withheld.
      EXPECT_THAT(headers, HasSubstr(R"(["Accept","application/json"])")) << endpoint << " #" << i;
    }
  }
}

TEST_F(UpdateCheck, APlusInTheVersionIsEncoded) {
  const auto result =
      check_for_update(settings({at("/files/same.json/{{current_version}}")}), context("0.1.0+build.7"), {});
  ASSERT_TRUE(result.has_value()) << result.error();
  // A server that reads "+" as a space would otherwise see a different version, so it has to
  // travel as %2B.
  EXPECT_EQ(paths().back(), "/files/same.json/0.1.0%2Bbuild.7");
}

TEST_F(UpdateCheck, TheTimeLimitEndsASlowRequest) {
  CheckOptions options;
  options.timeout = std::chrono::milliseconds(300);
  const auto result = check({at("/slow/3/newer.json")}, options);
  ASSERT_FALSE(result.has_value());
  EXPECT_THAT(result.error(), GivenUpForTime());
}

TEST_F(UpdateCheck, AProxyCarriesEveryRequest) {
  CheckOptions options;
  options.proxy = server_.origin();
  // Names under .invalid are reserved and do not resolve, so the check can succeed only if the
  // proxy, here the loopback server itself, receives the request.
  const auto result = check({"http://updates.invalid/files/newer.json"}, options);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(result->has_value());
  EXPECT_EQ(server_.requests().back().value("proxied", false), true);
}

TEST_F(UpdateCheck, PlainHttpNeedsTheInsecureSetting) {
  UpdaterSettings secure = settings({at("/files/newer.json")});
  secure.insecure_transport = false;
  const auto result = check_for_update(secure, context(), {});
  ASSERT_FALSE(result.has_value());
  EXPECT_THAT(result.error(), HasSubstr("http"));
  // An empty record shows that the refusal comes before any request is sent, not after an answer.
  EXPECT_TRUE(server_.requests().empty());
}

// A loopback listener whose queue of connections is full: the kernel drops further connection requests, so a
// client waits in connect as it would for a host that is gone.
class FullListener {
 public:
  FullListener() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at 0, so bind lets the kernel choose a free one and getsockname reads it
    // back into address. The fillers need that same address, so this has to come first.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener_, 0) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("no listener");
    }
    port_ = ntohs(address.sin_port);
    // One connection fills a queue of length 0; the second waits for room that never comes.
    for (int& filler : fillers_) {
      // Non-blocking, because the second connect would otherwise hang the constructor itself. Its
      // result is ignored since a connection still in progress is the expected state.
      filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      static_cast<void>(connect(filler, reinterpret_cast<sockaddr*>(&address), length));
    }
  }
  // The fillers stay open until here; closing one earlier could make room in the queue and let a
  // client connect.
  ~FullListener() {
    for (const int filler : fillers_) {
      close(filler);
    }
    close(listener_);
  }
  // A copy would close the same descriptors a second time.
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;
  [[nodiscard]] int port() const { return port_; }

 private:
  // Opened by the member initialiser, so it is ready when the constructor's body binds it. Nothing
  // calls accept on it, which is what keeps the queue full.
  int listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::array<int, 2> fillers_{-1, -1};
  int port_ = 0;
};

TEST(HttpClient, ADeadServerIsGivenUpWithoutATimeLimit) {
  ScratchFolder files;
  files.write("manifest.json", "{}");
  const LoopbackServer server(files.path());
  const FullListener full;
  const struct {
    const char* name;
    std::string url;
    ::testing::Matcher<std::string> error;
  } cases[] = {
      {"the connection is never made", "http://127.0.0.1:" + std::to_string(full.port()) + "/",
       GivenUpForTime()},
      {"the answer never comes", server.origin() + "/slow/30/manifest.json",
       HasSubstr("Operation too slow. Less than 1 bytes/sec transferred the last 1 seconds")},
  };
  for (const auto& [name, url, error] : cases) {
    HttpRequest request;
    request.url = url;
    request.allow_http = true;
    // No overall time limit is set, so each case must be ended by its own rule. This one covers
    // the listener that does not complete the connection.
    request.connect_timeout = std::chrono::milliseconds(500);
    // Together with slow_period this ends a transfer that stays below 1 byte per second for 1
    // second, which covers a server that accepts the connection and then sends nothing.
    request.min_speed = 1;
    request.slow_period = std::chrono::seconds(1);
    const auto response = http_get(request);
    ASSERT_FALSE(response.has_value()) << name << ": status " << response->status;
    EXPECT_THAT(response.error(), error) << name;
  }
}

TEST(HttpClient, AnErrorPageIsReadOnlyUpToItsCap) {
  ScratchFolder files;
  std::string page;
  // Numbered lines make every part of the page distinct, so the prefix comparison below would
  // notice bytes kept from the wrong place. The result is at least 2097152 bytes: over the
  // manifest cap of the second case, under the fourfold cap of the third.
  for (int line = 0; page.size() < 2 * kMaxManifestSize; ++line) {
    page += "line " + std::to_string(line) + "\n";
  }
  files.write("page", page);
  const LoopbackServer server(files.path());
  // For an error status the body is cut to kMaxErrorBody whatever max_body says, and the status is
  // still returned; max_body applies in full only to a successful answer.
  const struct {
    std::string path;
    std::uint64_t max_body;
    long status;
    std::size_t kept;
  } cases[] = {
      {"/error/404/page", kMaxDownloadSize, 404, kMaxErrorBody},
      // Longer than a manifest may be: the status still comes back.
      {"/error/500/page", kMaxManifestSize, 500, kMaxErrorBody},
      // A successful answer is the caller's, whole.
      {"/files/page", 4 * kMaxManifestSize, 200, page.size()},
  };
  for (const auto& [path, max_body, status, kept] : cases) {
    HttpRequest request;
    request.url = server.origin() + path;
    request.allow_http = true;
    request.max_body = max_body;
    const auto response = http_get(request);
    ASSERT_TRUE(response.has_value()) << path << ": " << response.error();
    EXPECT_EQ(response->status, status) << path;
    EXPECT_EQ(response->body.size(), kept) << path;
    EXPECT_TRUE(page.starts_with(response->body)) << path;
  }
}

// TLS: a certificate the system does not trust is refused unless the settings say otherwise, and a redirect
// may not leave https.
class UpdateCheckTls : public ::testing::Test {
 protected:
  UpdateCheckTls() {
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
        "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
        (files_.path() / "key.pem").string() + "' -out '" + (files_.path() / "cert.pem").string() +
        "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
      throw std::runtime_error("openssl could not make a certificate");
    }
    files_.write("newer.json", dynamic_manifest("0.2.0"));
    // Built here and not in the initialiser list, because the certificate and key files must exist
    // first. The plain server shares the folder, so both offer the same manifest.
    server_ = std::make_unique<LoopbackServer>(files_.path(), (files_.path() / "cert.pem").string(),
                                               (files_.path() / "key.pem").string());
    plain_ = std::make_unique<LoopbackServer>(files_.path());
  }

  // Leaves insecure_transport and accept_invalid_certs at their defaults, so each test loosens
  // only what it is about.
  [[nodiscard]] UpdaterSettings settings(const std::string& endpoint) const {
    UpdaterSettings settings;
    settings.endpoints.push_back(*url::parse(endpoint));
    settings.pubkey = "key";
    return settings;
  }

  ScratchFolder files_;
  std::unique_ptr<LoopbackServer> server_;
  std::unique_ptr<LoopbackServer> plain_;
};

TEST_F(UpdateCheckTls, AnUntrustedCertificateIsRefusedUnlessAccepted) {
  const CheckContext context{*parse_semver("0.1.0"), "linux", "x86_64", "app", "/opt/larkmoor"};
  UpdaterSettings strict = settings(server_->origin() + "/files/newer.json");
  const auto refused = check_for_update(strict, context, {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_THAT(refused.error(), HasSubstr("certificate"));

  UpdaterSettings lenient = strict;
  lenient.accept_invalid_certs = true;
  const auto accepted = check_for_update(lenient, context, {});
  ASSERT_TRUE(accepted.has_value()) << accepted.error();
  EXPECT_TRUE(accepted->has_value());

  // Even with the certificate accepted, a redirect to plain http is not followed.
  UpdaterSettings redirected = lenient;
  redirected.endpoints = {
      *url::parse(server_->origin() + "/redirect-to?" + plain_->origin() + "/files/newer.json")};
  const auto downgraded = check_for_update(redirected, context, {});
  ASSERT_FALSE(downgraded.has_value());
  // The plain server has a valid newer manifest to give, so its empty record shows that the
  // redirect was refused before any contact, not that the answer was rejected.
  EXPECT_TRUE(plain_->requests().empty());
}

}  // namespace
}  // namespace larkmoor::updater
