// The loopback update server (tests/support/update_server.py) for one test: started on a free port with a
// folder of files, stopped when the object goes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace larkmoor::updater::testing {

class LoopbackServer {
 public:
  // Plain http, or https with this certificate and key.
  explicit LoopbackServer(const std::filesystem::path& files, const std::string& cert = {},
                          const std::string& key = {});
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  [[nodiscard]] int port() const { return port_; }
  // "http://127.0.0.1:PORT" (or https).
  [[nodiscard]] std::string origin() const;
  // The requests so far, one JSON object each: method, path, headers ([name, value] pairs), proxied.
  [[nodiscard]] std::vector<nlohmann::json> requests() const;
  void forget_requests() const;

 private:
  std::filesystem::path record_;
  bool tls_ = false;
  int pid_ = -1;
  int port_ = 0;
};

// A folder of its own under the system's temporary directory, removed with the object.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

// While it lives, the system's temporary directory (TMPDIR) is a scratch folder of its own, writable by
// everyone as /tmp is; child processes started meanwhile inherit it.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return folder_.path(); }
  // The names of what it holds, sorted.
  [[nodiscard]] std::vector<std::string> names() const;

 private:
  ScratchFolder folder_;
  std::optional<std::string> previous_;
};

// The whole file's bytes; empty when it cannot be read.
[[nodiscard]] std::string read_file(const std::filesystem::path& path);

// Standard base64 with padding, as the updater's settings hold whole minisign files.
[[nodiscard]] std::string base64(const std::string& bytes);

}  // namespace larkmoor::updater::testing
