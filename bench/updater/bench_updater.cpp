// Speed of the updater's two long steps on a 256 MiB archive, each beside the command-line tool that does the
// same work, measured in the same run so that the ratios hold on any machine:
//
//   1. signature verification, against `minisign -V` on the same file, for a prehashed signature (minisign's
//      default, "ED") and a legacy one ("Ed");
//   2. download over https from the loopback update server (tests/support/update_server.py), against `curl`
//      fetching the same file from the same server.
//
// The tools are timed as whole processes. Their work on 256 MiB (4 MiB with --smoke) takes a good part of a
// second, so the millisecond a process start costs is lost in the noise and nothing is subtracted for it.
// Keys, signatures and the certificate are made afresh for each run.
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
#include <string_view>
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

constexpr const char* kArchiveName = "update.tar.gz";

// How much is measured: the full run, or a smoke run that only shows every step still finishes.
struct Scale {
  std::size_t archive_size = std::size_t{256} << 20;
  int verify_runs = 5;
  int download_runs = 3;

  [[nodiscard]] double megabytes() const { return static_cast<double>(archive_size) / 1e6; }
};

constexpr Scale kSmoke{std::size_t{4} << 20, 1, 1};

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
  explicit Fixture(const Scale& scale) : scale_(scale) {
    std::string archive(scale.archive_size, '\0');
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
  [[nodiscard]] const Scale& scale() const { return scale_; }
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

  Scale scale_;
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
  const Scale& scale = fixture.scale();
  const double megabytes = scale.megabytes();
  const int runs = scale.verify_runs;
  std::string error;
  const auto ours = best_of(runs, [&] {
    const auto verified = verify_minisign(fixture.archive(), fixture.key(), signature.setting);
    error = verified ? "" : verified.error();
    return verified.has_value();
  });
  const auto tool = best_of(runs, [&] {
    return run_command({LARKMOOR_MINISIGN_COMMAND, "-V", "-p", fixture.path("key.pub"), "-m",
                        fixture.path(kArchiveName), "-x", signature.path});
  });
  std::printf("verification, %s signature, %.0f MB (best of %d):\n", kind, megabytes, runs);
  if (!ours) {
    std::printf("  verify_minisign failed: %s\n", error.c_str());
    return std::nullopt;
  }
  std::printf("  verify_minisign:                %8.3f s %8.1f MB/s\n", *ours, megabytes / *ours);
  if (!tool) {
    std::printf("  minisign -V (%s) failed\n", LARKMOOR_MINISIGN_COMMAND);
    return ours;
  }
  std::printf("  minisign -V:                    %8.3f s %8.1f MB/s (baseline)\n", *tool, megabytes / *tool);
  std::printf("  time, ours / minisign -V:       %8.2f\n", *ours / *tool);
  return ours;
}

// download_update ends with verifying the archive (here against the prehashed signature), so its time is
// given both as it is and net of our best prehashed verification time measured above; curl only receives.
bool download(const Fixture& fixture, std::optional<double> verify_seconds) {
  const Scale& scale = fixture.scale();
  const double megabytes = scale.megabytes();
  const int runs = scale.download_runs;
  const LoopbackServer server(fixture.folder(), fixture.path("cert.pem"), fixture.path("key.pem"));
  const std::string url = server.origin() + "/files/" + kArchiveName;
  PendingUpdate update;
  update.download_url = url;
  update.signature = fixture.prehashed().setting;
  update.settings.pubkey = fixture.key();
  // The updater trusts the system's store alone; the TLS work is the same with the check relaxed.
  update.settings.accept_invalid_certs = true;

  std::string error;
  const auto ours = best_of(runs, [&] {
    std::uint64_t received = 0;
    const auto archive = download_update(update, {}, [&](const nlohmann::json& event) {
      if (event["event"] == "Progress") {
        received += event["data"]["chunkLength"].get<std::uint64_t>();
      }
    });
    error = archive ? "" : archive.error();
    return archive && archive->size() == scale.archive_size && received == scale.archive_size;
  });
  const auto tool = best_of(runs, [&] {
    return run_command(
        {LARKMOOR_CURL_COMMAND, "-s", "-f", "--cacert", fixture.path("cert.pem"), "-o", "/dev/null", url});
  });

  std::printf("download over https from the loopback server, %.0f MB (best of %d):\n", megabytes, runs);
  if (!ours) {
    std::printf("  download_update failed: %s\n", error.c_str());
    return false;
  }
  std::printf("  download_update, verification included: %8.1f MB/s (%.3f s)\n", megabytes / *ours, *ours);
  const bool net = verify_seconds && *verify_seconds < *ours;
  if (net) {
    std::printf("  download_update, net of verification:   %8.1f MB/s (%.3f s less)\n",
                megabytes / (*ours - *verify_seconds), *verify_seconds);
  }
  if (!tool) {
    std::printf("  curl (%s) failed\n", LARKMOOR_CURL_COMMAND);
    return false;
  }
  std::printf("  curl -o /dev/null:                      %8.1f MB/s (baseline)\n", megabytes / *tool);
  std::printf("  throughput, ours with verification / curl: %5.2f\n", *tool / *ours);
  if (net) {
    std::printf("  throughput, ours net of verification / curl: %5.2f\n", *tool / (*ours - *verify_seconds));
  }
  return true;
}

}  // namespace
}  // namespace larkmoor::updater

int main(int argc, char** argv) {
  const bool smoke = argc == 2 && std::string_view(argv[1]) == "--smoke";
  if (argc > 1 && !smoke) {
    std::puts("usage: bench_updater [--smoke]");
    return 2;
  }
  if (sodium_init() < 0) {
    std::puts("libsodium could not start");
    return 1;
  }
  const larkmoor::updater::Fixture fixture(smoke ? larkmoor::updater::kSmoke : larkmoor::updater::Scale{});
  if (!fixture.ok()) {
    std::printf("making the key, signatures or certificate failed (%s, %s)\n", LARKMOOR_MINISIGN_COMMAND,
                LARKMOOR_OPENSSL_COMMAND);
    return 1;
  }
  const auto prehashed = larkmoor::updater::verification(fixture, fixture.prehashed(), "prehashed (ED)");
  const auto legacy = larkmoor::updater::verification(fixture, fixture.legacy(), "legacy (Ed)");
  const bool downloaded = larkmoor::updater::download(fixture, prehashed);
  return prehashed && legacy && downloaded ? 0 : 1;
}
