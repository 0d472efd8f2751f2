// Downloading an update from a loopback server: progress events, statuses, and verification with keys and
// signatures made by Debian's minisign for each run (prehashed and legacy).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "loopback_server.hpp"
#include "updater/update_download.hpp"

namespace larkmoor::updater {
namespace {

using testing::base64;
using ::testing::ElementsAre;
using testing::LoopbackServer;
using testing::read_file;
using testing::ScratchFolder;

// Fixture for whole downloads. It makes keys and signatures with the minisign command, pending()
// builds the update a check would have returned, and download() runs it while recording the events
// that kinds() and received() then sum up.
class UpdateDownload : public ::testing::Test {
 protected:
  // The steps depend on each other: sign() reads both the file and the secret key from the folder,
  // so archives and keys have to be written before any signature is made.
  UpdateDownload() : server_(files_.path()) {
    // 150,003 bytes, with a different ending so that a lost tail shows up in the comparison.
    archive_ = std::string(150'000, 'x') + "end";
    files_.write("archive.tar.gz", archive_);
    files_.write("empty.tar.gz", "");
    key_ = make_key("key");
    other_key_ = make_key("other");
    prehashed_ = sign("archive.tar.gz", "key", false);
    legacy_ = sign("archive.tar.gz", "key", true);
    empty_signature_ = sign("empty.tar.gz", "key", false);
  }

  // The public-key setting of a new key pair named `name`.
  std::string make_key(const std::string& name) {
    // -W makes a key without a password, so signing needs no input. The setting is the base64 of
    // the whole .pub file, comment line included.
    run("minisign -G -W -f -p '" + path(name + ".pub") + "' -s '" + path(name + ".key") + "'");
    return base64(read_file(files_.path() / (name + ".pub")));
  }

  // The signature's file name depends on the kind, so the legacy and prehashed signatures of one
  // archive do not overwrite each other. As with the key, the whole file is returned in base64.
  std::string sign(const std::string& file, const std::string& key, bool legacy) {
    const std::string signature = path(file + (legacy ? ".legacy" : "") + ".minisig");
    run("minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + path(key + ".key") + "' -m '" +
        path(file) + "' -x '" + signature + "'");
    return base64(read_file(signature));
  }

  [[nodiscard]] std::string path(const std::string& name) const { return (files_.path() / name).string(); }

  static void run(const std::string& command) {
    // Standard input comes from /dev/null so that a command that asks a question fails instead of
    // waiting for an answer.
    if (std::system((command + " >/dev/null 2>&1 </dev/null").c_str()) != 0) {
      throw std::runtime_error("failed: " + command);
    }
  }

  PendingUpdate pending(const std::string& download_path, const std::string& signature,
                        const std::string& key) {
    PendingUpdate update;
    update.download_url = server_.origin() + download_path;
    update.signature = signature;
    update.settings.pubkey = key;
    update.settings.insecure_transport = true;
    // A marker that shows whether the headers of the check were carried over to the download.
    update.headers = {{"X-From-Check", "1"}};
    return update;
  }

  std::expected<std::string, std::string> download(const PendingUpdate& update,
                                                   const DownloadOptions& options = {}) {
    // A test may download several times, so the events always belong to the latest call only.
    events_.clear();
    return download_update(update, options,
                           [this](nlohmann::json event) { events_.push_back(std::move(event)); });
  }

  // The kinds of the events, and the sum of the chunk lengths.
  [[nodiscard]] std::vector<std::string> kinds() const {
    std::vector<std::string> kinds;
    for (const auto& event : events_) {
      auto kind = event["event"].get<std::string>();
      // Runs of the same kind are folded into one, since the number of chunks varies: Started,
      // Progress, Progress, Finished becomes three names. A kind that returned after another would
      // still be listed again.
      if (kinds.empty() || kinds.back() != kind) {
        kinds.push_back(std::move(kind));
      }
    }
    return kinds;
  }
  // The sum of the chunk lengths has to equal the archive's size however the transfer was split.
  [[nodiscard]] std::uint64_t received() const {
    std::uint64_t total = 0;
    for (const auto& event : events_) {
      if (event["event"] == "Progress") {
        total += event["data"]["chunkLength"].get<std::uint64_t>();
      }
    }
    return total;
  }

  ScratchFolder files_;
  LoopbackServer server_;
  std::string archive_;
  std::string key_;
  std::string other_key_;
  std::string prehashed_;
  std::string legacy_;
  std::string empty_signature_;
  std::vector<nlohmann::json> events_;
};

TEST_F(UpdateDownload, AVerifiedArchiveComesBackWithItsProgress) {
  for (const std::string* signature : {&prehashed_, &legacy_}) {
    const auto archive = download(pending("/files/archive.tar.gz", *signature, key_));
    ASSERT_TRUE(archive.has_value()) << archive.error();
    EXPECT_EQ(*archive, archive_);
    EXPECT_THAT(kinds(), ElementsAre("Started", "Progress", "Finished"));
    EXPECT_EQ(events_.front(),
              (nlohmann::json{{"event", "Started"}, {"data", {{"contentLength", archive_.size()}}}}));
    EXPECT_EQ(events_.back(), (nlohmann::json{{"event", "Finished"}}));
    EXPECT_EQ(received(), archive_.size());
  }
  const std::string headers = server_.requests().back()["headers"].dump();
  EXPECT_THAT(headers, ::testing::HasSubstr(R"(["Accept","application/octet-stream"])"));
  EXPECT_THAT(headers, ::testing::HasSubstr(R"(["X-From-Check","1"])"));
}

TEST_F(UpdateDownload, WithoutALengthStartedSaysNull) {
  ASSERT_TRUE(download(pending("/chunked/archive.tar.gz", prehashed_, key_)).has_value());
  // A chunked answer carries no Content-Length, so the total is unknown at the start and is
  // reported as null, not as 0.
  EXPECT_EQ(events_.front()["data"]["contentLength"], nullptr);
  EXPECT_EQ(received(), archive_.size());
}

TEST_F(UpdateDownload, AnEmptyArchiveSendsOnlyFinished) {
  ASSERT_TRUE(download(pending("/files/empty.tar.gz", empty_signature_, key_)).has_value());
  // With no bytes received there is no chunk to report, so neither Started nor Progress is sent.
  // The signature still has to match the empty content.
  EXPECT_THAT(kinds(), ElementsAre("Finished"));
}

TEST_F(UpdateDownload, FailuresSayWhy) {
  struct Case {
    std::string path;
    std::string signature;
    std::string key;
    std::string error;
    // False where the status already fails the download and no event is sent; true where all the
    // bytes arrive and only the verification fails, so Finished is sent even then.
    bool progressed;
  };
  // In the placeholder key the colon after the 11 letters of "placeholder" is the first character
  // outside base64: symbol 58 at offset 11. Status 599 has no standard reason phrase, so only its
  // number is given. A signature of another file by the right key is told apart from one by
  // another key.
  const std::vector<Case> cases = {
      {"/status/404", prehashed_, key_, "`Download request failed with status: 404 Not Found`", false},
      {"/status/503", prehashed_, key_, "`Download request failed with status: 503 Service Unavailable`",
       false},
      {"/status/416", prehashed_, key_, "`Download request failed with status: 416 Range Not Satisfiable`",
       false},
      {"/status/413", prehashed_, key_, "`Download request failed with status: 413 Content Too Large`",
       false},
      {"/status/451", prehashed_, key_,
       "`Download request failed with status: 451 Unavailable For Legal Reasons`", false},
      {"/status/511", prehashed_, key_,
       "`Download request failed with status: 511 Network Authentication Required`", false},
      {"/status/300", prehashed_, key_, "`Download request failed with status: 300 Multiple Choices`", false},
      {"/status/599", prehashed_, key_, "`Download request failed with status: 599`", false},
      {"/files/archive.tar.gz", prehashed_, "placeholder: replace with the maker's minisign public key",
       "Invalid symbol 58, offset 11.", true},
      {"/files/archive.tar.gz", prehashed_, other_key_,
       "The signature was created with a different key than the one provided", true},
      {"/files/archive.tar.gz", empty_signature_, key_, "The signature verification failed", true},
      {"/files/archive.tar.gz", base64("not a minisign file"), key_, "Invalid encoding in minisign data",
       true},
  };
  for (const Case& c : cases) {
    const auto archive = download(pending(c.path, c.signature, c.key));
    ASSERT_FALSE(archive.has_value()) << c.path;
    EXPECT_EQ(archive.error(), c.error) << c.path;
    EXPECT_EQ(!events_.empty(), c.progressed) << c.path;
    if (c.progressed) {
      EXPECT_EQ(events_.back()["event"].get<std::string>(), "Finished") << c.error;
    }
  }
}

TEST_F(UpdateDownload, ThePagesHeadersReplaceTheChecks) {
  DownloadOptions options;
  // Given headers replace the check's whole list and are not merged into it, so X-From-Check
  // disappears. Repeated names are kept, in their order.
  options.headers = HttpHeaders{{"Accept", "application/gzip"}, {"X-Twice", "1"}, {"X-Twice", "2"}};
  ASSERT_TRUE(download(pending("/files/archive.tar.gz", prehashed_, key_), options).has_value());
  const std::string headers = server_.requests().back()["headers"].dump();
  EXPECT_THAT(headers, ::testing::HasSubstr(R"(["Accept","application/gzip"])"));
  EXPECT_THAT(headers, ::testing::HasSubstr(R"(["X-Twice","1"],["X-Twice","2"])"));
  EXPECT_THAT(headers, ::testing::Not(::testing::HasSubstr("X-From-Check")));
}

}  // namespace
}  // namespace larkmoor::updater
