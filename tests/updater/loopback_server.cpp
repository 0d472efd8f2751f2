/*
 * Runs a Python update server as a child process for a test and manages temporary folders around
 * it. The constructor passes the served folder and a record file on the command line, then learns
 * the port from the first line of the child's output, so the object is ready once constructed.
 * Requests come back through that record file, which is parsed anew on each call and can be
 * emptied between cases. The folder and environment helpers undo their changes in their
 * destructors, so they must outlive whatever uses their paths.
 */
#include "loopback_server.hpp"

#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace larkmoor::updater::testing {

LoopbackServer::LoopbackServer(const std::filesystem::path& files, const std::string& cert,
                               const std::string& key)
    : record_(files / (cert.empty() ? ".http-requests.jsonl" : ".https-requests.jsonl")),
      tls_(!cert.empty()) {
  std::vector<std::string> args = {"/usr/bin/python3", "-B",       LARKMOOR_UPDATE_SERVER, "--files",
                                   files.string(),     "--record", record_.string()};
  if (tls_) {
    args.insert(args.end(), {"--cert", cert, "--key", key});
  }
  std::vector<char*> argv;
  for (std::string& arg : args) {
    // argv points into the strings of args, so args must be complete by now: adding to it later
    // could move them.
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) {
    throw std::runtime_error("pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The child has its own copy of the write end. With this one still open, the read loop below
  // would hang instead of seeing end of file if the child died before printing a newline.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    throw std::runtime_error("the update server could not be started");
  }
  pid_ = pid;
  std::string line;
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') {
    line.push_back(c);
  }
  close(out[0]);
  if (!line.starts_with("listening ")) {
    throw std::runtime_error("the update server said: " + line);
  }
  // The prefix is ten characters long, so "listening 8080" leaves "8080".
  port_ = std::stoi(line.substr(10));
}

LoopbackServer::~LoopbackServer() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::string LoopbackServer::origin() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void LoopbackServer::forget_requests() const {
  std::ofstream(record_, std::ios::trunc);
}

std::vector<nlohmann::json> LoopbackServer::requests() const {
  std::vector<nlohmann::json> requests;
  std::ifstream file(record_);
  for (std::string line; std::getline(file, line);) {
    // With exceptions off, a malformed line becomes a discarded value that still counts as one
    // request.
    requests.push_back(nlohmann::json::parse(line, nullptr, false));
  }
  return requests;
}

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "larkmoor-updater-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp");
  }
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScratchFolder::write(const std::string& name, const std::string& content) const {
  std::ofstream(path_ / name, std::ios::binary) << content;
}

TemporaryDirectory::TemporaryDirectory() {
  std::filesystem::permissions(folder_.path(), std::filesystem::perms(01777));
  if (const char* previous = std::getenv("TMPDIR")) {
    // Copied, because the setenv below may invalidate the pointer getenv returned.
    previous_ = previous;
  }
  setenv("TMPDIR", folder_.path().c_str(), 1);
}

TemporaryDirectory::~TemporaryDirectory() {
  // folder_ is removed after this body has run, so TMPDIR no longer names it by then.
  if (previous_) {
    setenv("TMPDIR", previous_->c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

std::vector<std::string> TemporaryDirectory::names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::ranges::sort(names);
  return names;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string base64(const std::string& bytes) {
  // The length includes the terminating null, which the resize cuts off: three bytes need 5 here
  // and end as 4 characters.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.find('\0'));
  return text;
}

}  // namespace larkmoor::updater::testing
