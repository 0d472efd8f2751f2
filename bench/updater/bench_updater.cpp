// Speed of the updater's two long steps on a 256 MiB archive, each beside the command-line tool that does the
// same work, measured in the same run so that the ratios hold on any machine:
//
//   1. signature verification, against `minisign -V` on the same file, for a prehashed signature (minisign's
//      default, "ED") and a legacy one ("Ed");
//   2. download over https from the loopback update server (tests/support/update_server.py), against `curl`
//      fetching the same file from the same server.
//
// The tools are timed as whole processes. Their work on 256 MiB takes a good part of a second, so the
// millisecond a process start costs is lost in the noise and nothing is subtracted for it. Keys, signatures
// and the certificate are made afresh for each run.
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "loopback_server.hpp"
#include "run_command.hpp"
#include "updater/minisign.hpp"
#include "updater/update_download.hpp"

namespace larkmoor::updater {
namespace {

using bench::run_command;
using Clock = std::chrono::steady_clock;
using testing::base64;
using testing::LoopbackServer;
using testing::read_file;
using testing::ScratchFolder;

constexpr std::size_t kArchiveSize = std::size_t{256} << 20;
constexpr double kMegabytes = static_cast<double>(kArchiveSize) / 1e6;
constexpr int kVerifyRuns = 5;
constexpr int kDownloadRuns = 3;
constexpr const char* kArchiveName = "update.tar.gz";

// The shortest of `runs` timings of `work`, in seconds, or nothing as soon as one run fails.
std::optional<double> best_of(int runs, const std::function<bool()>& work) {
  std::optional<double> best;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    if (!work()) {
      return std::nullopt;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    best = std::min(best.value_or(seconds), seconds);
  }
  return best;
}

struct SignatureFile {
  std::string path;
  std::string setting;
};

// Random bytes, so that nothing on the way (TLS, the tools) gains from a pattern; signed by a key made for
// this run, and served with a certificate made for it too.
class Fixture {
 public:
  Fixture() {
    std::string archive(kArchiveSize, '\0');
    randombytes_buf(archive.data(), archive.size());
    std::ofstream(path(kArchiveName), std::ios::binary)
        .write(archive.data(), static_cast<std::streamsize>(archive.size()));
    archive_ = std::move(archive);
    ok_ = run_command(
              {LARKMOOR_MINISIGN_COMMAND, "-G", "-W", "-f", "-p", path("key.pub"), "-s", path("key.key")}) &&
          run_command({LARKMOOR_OPENSSL_COMMAND, "req", "-x509", "-newkey", "ec", "-pkeyopt",
                       "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                       "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", path("key.pem"), "-out",
                       path("cert.pem")});
    if (ok_) {
      key_ = base64(read_file(path("key.pub")));
      prehashed_ = sign(false);
      legacy_ = sign(true);
    }
  }

  [[nodiscard]] bool ok() const { return ok_; }
  [[nodiscard]] std::string path(const std::string& name) const { return (files_.path() / name).string(); }
  [[nodiscard]] const std::filesystem::path& folder() const { return files_.path(); }
  [[nodiscard]] const std::string& archive() const { return archive_; }
  [[nodiscard]] const std::string& key() const { return key_; }
  [[nodiscard]] const SignatureFile& prehashed() const { return prehashed_; }
  [[nodiscard]] const SignatureFile& legacy() const { return legacy_; }

 private:
  SignatureFile sign(bool legacy) {
    SignatureFile signature{path(std::string(kArchiveName) + (legacy ? ".legacy" : "") + ".minisig"), {}};
    std::vector<std::string> args = {LARKMOOR_MINISIGN_COMMAND, "-S"};
    if (legacy) {
      args.emplace_back("-l");
    }
    args.insert(args.end(), {"-s", path("key.key"), "-m", path(kArchiveName), "-x", signature.path});
    ok_ = ok_ && run_command(std::move(args));
    signature.setting = base64(read_file(signature.path));
    return signature;
  }

  ScratchFolder files_;
  std::string archive_;
  bool ok_ = false;
  std::string key_;
  SignatureFile prehashed_;
  SignatureFile legacy_;
};

// Our verifier on the archive in memory, against `minisign -V` on the same bytes in a file (which the first
// run leaves in the page cache). Returns our best time, which the download figures need.
std::optional<double> verification(const Fixture& fixture, const SignatureFile& signature, const char* kind) {
  std::string error;
  const auto ours = best_of(kVerifyRuns, [&] {
    const auto verified = verify_minisign(fixture.archive(), fixture.key(), signature.setting);
    error = verified ? "" : verified.error();
    return verified.has_value();
  });
  const auto tool = best_of(kVerifyRuns, [&] {
    return run_command({LARKMOOR_MINISIGN_COMMAND, "-V", "-p", fixture.path("key.pub"), "-m",
                        fixture.path(kArchiveName), "-x", signature.path});
  });
  std::printf("verification, %s signature, %.0f MB (best of %d):\n", kind, kMegabytes, kVerifyRuns);
  if (!ours) {
    std::printf("  verify_minisign failed: %s\n", error.c_str());
    return std::nullopt;
  }
  std::printf("  verify_minisign:                %8.3f s %8.1f MB/s\n", *ours, kMegabytes / *ours);
  if (!tool) {
    std::printf("  minisign -V (%s) failed\n", LARKMOOR_MINISIGN_COMMAND);
    return ours;
  }
  std::printf("  minisign -V:                    %8.3f s %8.1f MB/s (baseline)\n", *tool, kMegabytes / *tool);
  std::printf("  time, ours / minisign -V:       %8.2f\n", *ours / *tool);
  return ours;
}

// download_update ends with verifying the archive (here against the prehashed signature), so its time is
// given both as it is and net of our best prehashed verification time measured above; curl only receives.
void download(const Fixture& fixture, std::optional<double> verify_seconds) {
  const LoopbackServer server(fixture.folder(), fixture.path("cert.pem"), fixture.path("key.pem"));
  const std::string url = server.origin() + "/files/" + kArchiveName;
  PendingUpdate update;
  update.download_url = url;
  update.signature = fixture.prehashed().setting;
  update.settings.pubkey = fixture.key();
  // The updater trusts the system's store alone; the TLS work is the same with the check relaxed.
  update.settings.accept_invalid_certs = true;

  std::string error;
  const auto ours = best_of(kDownloadRuns, [&] {
    std::uint64_t received = 0;
    const auto archive = download_update(update, {}, [&](const nlohmann::json& event) {
      if (event["event"] == "Progress") {
        received += event["data"]["chunkLength"].get<std::uint64_t>();
      }
    });
    error = archive ? "" : archive.error();
    return archive && archive->size() == kArchiveSize && received == kArchiveSize;
  });
  const auto tool = best_of(kDownloadRuns, [&] {
    return run_command(
        {LARKMOOR_CURL_COMMAND, "-s", "-f", "--cacert", fixture.path("cert.pem"), "-o", "/dev/null", url});
  });

  std::printf("download over https from the loopback server, %.0f MB (best of %d):\n", kMegabytes,
              kDownloadRuns);
  if (!ours) {
    std::printf("  download_update failed: %s\n", error.c_str());
    return;
  }
  std::printf("  download_update, verification included: %8.1f MB/s (%.3f s)\n", kMegabytes / *ours, *ours);
  const bool net = verify_seconds && *verify_seconds < *ours;
  if (net) {
    std::printf("  download_update, net of verification:   %8.1f MB/s (%.3f s less)\n",
                kMegabytes / (*ours - *verify_seconds), *verify_seconds);
  }
  if (!tool) {
    std::printf("  curl (%s) failed\n", LARKMOOR_CURL_COMMAND);
    return;
  }
  std::printf("  curl -o /dev/null:                      %8.1f MB/s (baseline)\n", kMegabytes / *tool);
  std::printf("  throughput, ours with verification / curl: %5.2f\n", *tool / *ours);
  if (net) {
    std::printf("  throughput, ours net of verification / curl: %5.2f\n", *tool / (*ours - *verify_seconds));
  }
}

}  // namespace
}  // namespace larkmoor::updater

int main() {
  if (sodium_init() < 0) {
    std::puts("libsodium could not start");
    return 1;
  }
  const larkmoor::updater::Fixture fixture;
  if (!fixture.ok()) {
    std::printf("making the key, signatures or certificate failed (%s, %s)\n", LARKMOOR_MINISIGN_COMMAND,
                LARKMOOR_OPENSSL_COMMAND);
    return 1;
  }
  const auto prehashed = larkmoor::updater::verification(fixture, fixture.prehashed(), "prehashed (ED)");
  larkmoor::updater::verification(fixture, fixture.legacy(), "legacy (Ed)");
  larkmoor::updater::download(fixture, prehashed);
  return 0;
}
