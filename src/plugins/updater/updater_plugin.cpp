/*
 * Answers a page's update commands on background threads, one at a time. A check stores the
 * offered update in the page's resource table and answers with its metadata; a download takes the
 * update's id and stores the verified bytes under a second id; an install takes both ids. The
 * combined command goes straight from download to installation without storing the bytes.
 * Cancellation travels through one stop state shared by the table entry, the work list and the
 * thread's token, and a done flag set just before the answer frees the place for the next command.
 */
#include "plugins/updater/updater_plugin.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

#include "app/app.hpp"
#include "bridge/command_args.hpp"
#include "plugins/updater/administrator.hpp"
#include "updater/endpoint.hpp"
#include "updater/install.hpp"
#include "updater/install_deb.hpp"
#include "updater/update_check.hpp"
#include "updater/update_download.hpp"

namespace larkmoor {
namespace {

using updater::HttpHeaders;

// The offer a check found, which the page names by id as "rid" or "updateRid". The kind text must
// stay equal to the "update" literal passed to the lookups, because their cast relies on it.
class PendingUpdateResource final : public Resource {
 public:
  explicit PendingUpdateResource(updater::PendingUpdate offered) : update(std::move(offered)) {}
  [[nodiscard]] std::string_view kind() const override { return "update"; }
  updater::PendingUpdate update;
};

// Archive bytes held in memory between the page's separate download and install commands, named
// there as "bytesRid".
class DownloadedPackage final : public Resource {
 public:
  explicit DownloadedPackage(std::string verified) : bytes(std::move(verified)) {}
  [[nodiscard]] std::string_view kind() const override { return "update-bytes"; }
  std::string bytes;
};

// RFC 9110 token characters.
bool is_header_name(std::string_view name) {
  constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
  return !name.empty() && std::ranges::all_of(name, [&](char c) {
    // The cast is needed because std::isalnum is undefined for negative values other than EOF,
    // which a plain char above ASCII can be. "X-Trace" passes; an empty name and "X Trace", with
    // its space, do not.
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || kSymbols.find(c) != std::string_view::npos;
  });
}

// Visible characters, spaces, tabs and bytes above ASCII; never a line break or NUL.
bool is_header_value(std::string_view value) {
  return std::ranges::none_of(value, [](char c) {
    // As a signed char the byte 0xC3 would be negative and fall below 0x20; as unsigned it is 195
    // and passes. An empty value passes too.
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

// The "headers" argument: [[name, value], ...], each pair checked.
std::expected<std::optional<HttpHeaders>, std::string> headers_argument(const CommandCall& call) {
  // Has three results: an error for an unreadable argument or the first bad pair, no value when
  // there is no list, and otherwise the pairs in the order given.
  auto pairs = optional_argument<std::vector<std::pair<std::string, std::string>>>(call, "headers");
  if (!pairs) {
    return std::unexpected(pairs.error());
  }
  if (!*pairs) {
    return std::nullopt;
  }
  for (const auto& [name, value] : **pairs) {
    if (!is_header_name(name)) {
      return std::unexpected(std::string("invalid HTTP header name"));
    }
    if (!is_header_value(value)) {
      return std::unexpected(std::string("failed to parse header value"));
    }
  }
  return *pairs;
}

// No value means the page set no timeout, which stays distinct from a timeout of 0.
std::expected<std::optional<std::chrono::milliseconds>, std::string> timeout_argument(
    const CommandCall& call) {
  auto timeout = optional_argument<std::uint64_t>(call, "timeout");
  if (!timeout) {
    return std::unexpected(timeout.error());
  }
  if (!*timeout) {
    return std::nullopt;
  }
  // Capped at 2147483647 ms, about 24.8 days: 3000000000 becomes 2147483647, while 5000 is
  // unchanged. The minimum is taken in the unsigned type, so the cast to the signed count cannot
  // overflow.
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(std::min<std::uint64_t>(
      **timeout, static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))));
}

// Reads all five arguments before judging them, then reports the first failure in a fixed order:
// with both a bad timeout and a bad proxy, the page sees the timeout's error.
std::expected<updater::CheckOptions, std::string> check_options(const CommandCall& call) {
  updater::CheckOptions options;
  auto headers = headers_argument(call);
  auto timeout = timeout_argument(call);
  auto proxy = optional_argument<std::string>(call, "proxy");
  auto target = optional_argument<std::string>(call, "target");
  auto downgrades = optional_argument<bool>(call, "allowDowngrades");
  if (!headers || !timeout || !proxy || !target || !downgrades) {
    return std::unexpected(!headers   ? headers.error()
                           : !timeout ? timeout.error()
                           : !proxy   ? proxy.error()
                           : !target  ? target.error()
                                      : downgrades.error());
  }
  for (auto& [name, value] : headers->value_or(HttpHeaders{})) {
    updater::set_header(options.headers, name, value);
  }
  if (*proxy) {
    // Parsed only to reject a malformed proxy early; the text itself is what is passed on.
    if (auto parsed = url::parse(**proxy); !parsed) {
      return std::unexpected(parsed.error().description);
    }
  }
  options.timeout = *timeout;
  options.proxy = *proxy;
  options.target = *target;
  options.allow_downgrades = downgrades->value_or(false);
  return options;
}

// The directory an installation replaces: the running executable's, or on macOS its .app bundle.
std::expected<std::string, std::string> bundle_path() {
  std::error_code error;
  // The overload with an error code reports failure as a value, so nothing is thrown here on the
  // command's thread.
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return std::unexpected(error.message());
  }
  auto directory = executable.parent_path();
  // "/opt/x/bin/app" gives "/opt/x/bin". "/Applications/X.app/Contents/MacOS/X" first gives
  // ".../Contents/MacOS", and two more steps up give "/Applications/X.app".
  if (directory.string().find("Contents/MacOS") != std::string::npos) {
    directory = directory.parent_path().parent_path();
  }
  if (directory.empty()) {
    return std::unexpected(std::string("Failed to determine updater package extract path."));
  }
  return directory.string();
}

// The update command at work for a page, in that page's resource table: when the page goes (a new document,
// or its web view closed) its objects are closed, and with this one the command is stopped. Its id is never
// handed to the page.
class RunningCommand final : public Resource {
 public:
  explicit RunningCommand(std::stop_source stop) : stop_(std::move(stop)) {}
  [[nodiscard]] std::string_view kind() const override { return "update-command"; }
  // Only requests the stop and does not wait for the thread, so closing a page's objects is not
  // held up by a running transfer.
  void close() override { stop_.request_stop(); }

 private:
  std::stop_source stop_;
};

// Looks an id up in the calling web view's own table. The cast is unchecked, so `kind` must be the
// text that T's kind() returns. The shared pointer returned keeps the object alive even if the
// page closes the id during the command.
template <typename T>
std::expected<std::shared_ptr<T>, std::string> resource(App& app, const CommandCall& call, std::uint32_t id,
                                                        std::string_view kind) {
  auto found = app.resources(call.webview_label).get(id, kind);
  if (!found) {
    return std::unexpected(invalid_resource_id(id));
  }
  return std::static_pointer_cast<T>(*found);
}

// Command threads read the settings, version, installer kind and bundle without the lock, so these
// must not change once commands can arrive. The mutex guards only the stopped flag and the work
// list.
class UpdaterPlugin final : public Plugin {
 public:
  UpdaterPlugin(std::string installer_kind, std::optional<std::string> bundle)
      : installer_kind_(std::move(installer_kind)), bundle_(std::move(bundle)) {}
  // Command threads use this object's members, so they must be joined before those are destroyed.
  // After an earlier stop() this finds an empty list and does nothing more.
  ~UpdaterPlugin() override { stop(); }

  [[nodiscard]] std::string_view name() const override { return "updater"; }

  Result<> initialize(App& app, const nlohmann::json* settings) override {
    auto read = updater::read_updater_settings(settings);
    if (!read) {
      return fail(ErrorCode::kInvalidArgument, read.error());
    }
    // Assigned only after the settings were read successfully; a failed read leaves the defaults
    // in place.
    settings_ = *std::move(read);
    current_version_ = app.context().package_info.version;
    return {};
  }

  [[nodiscard]] bool has_command(std::string_view command) const override {
    // A name added here also needs a branch in run_command, whose last branch takes whatever the
    // others did not.
    return command == "check" || command == "download" || command == "install" ||
           command == "download_and_install";
  }

  // One update command runs at a time: two installations, or a check racing an installation, could only get
  // in each other's way. The command stops when the application ends or the page that sent it goes.
  void run_command(App& app, CommandCall call) override {
    // A check may wait for slow endpoints, a download may take minutes and an install may wait on a password
    // prompt: none takes a command worker.
    const std::lock_guard lock(mutex_);
    // Tested under the lock that stop() takes to set the flag, so no thread can be added after
    // stop() has emptied the list.
    if (stopped_) {
      call.respond(ipc::invoke_error("the application is ending"));
      return;
    }
    // Erasing an entry joins its thread. The done flag is set just before the answer is sent, so
    // the wait covers little more than the sending of that answer.
    std::erase_if(work_, [](const Work& work) { return work.done->load(); });
    if (!work_.empty()) {
      call.respond(ipc::invoke_error(
          "Another update check, download or installation is under way; only one runs at a time."));
      return;
    }
    // Copies of a stop source share one state, so a request through the table entry or through the
    // work list reaches the same token.
    std::stop_source stop;
    auto running = std::make_shared<RunningCommand>(stop);
    // Registered before the thread starts, so the page's departure can stop the command from its
    // first moment. If the table refuses, no thread has been started and there is nothing to undo.
    auto id = app.resources(call.webview_label).add(running);
    if (!id) {
      call.respond(ipc::invoke_error(id.error().message));
      return;
    }
    // The command is over for the page once it is answered: a page that sends the next one on the answer
    // must not find this one still under way.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Wraps the answer so that it also ends the command. Each path through the four command
    // methods must therefore answer: without that, the done flag stays false and every later
    // command is refused.
    call.respond = [respond = std::move(call.respond), &app, page = call.webview_label, running, id = *id,
                    done](ipc::InvokeResponse response) {
      // Gone already when the page went; then its id may have been drawn again.
      ResourceTable& table = app.resources(page);
      if (auto entry = table.get(id, running->kind()); entry && *entry == running) {
        (void)table.close(id);
      }
      // Set before the answer goes out; the other way round, a page replying at once could be told
      // that an update command is still under way.
      done->store(true);
      respond(std::move(response));
    };
    // The thread gets its token from `stop`, not from the jthread's built-in source, so cancelling
    // must go through Work::stop. The list owns the thread, which is never detached.
    work_.push_back(Work{
        done, stop, std::jthread([this, &app, call = std::move(call), token = stop.get_token()]() mutable {
          if (call.name == "check") {
            check(app, std::move(call), token);
          } else if (call.name == "download") {
            download(app, std::move(call), token);
          } else if (call.name == "install") {
            install(app, std::move(call), token);
          } else {
            download_and_install(app, std::move(call), token);
          }
        })});
  }

  void stop() override {
    // The entries are moved out so that the joins happen after the lock is released; a command
    // arriving meanwhile is refused at once instead of waiting for them.
    std::list<Work> work;
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
      work.swap(work_);
    }
    // All are asked to stop before any is joined.
    for (Work& each : work) {
      each.stop.request_stop();
    }
    // Transfers notice the request within about a second and end; the threads are joined as `work` goes.
  }

 private:
  // A finished entry stays listed until the next command or stop() removes it. `thread` is
  // declared last, so it is destroyed, and thereby joined, first.
  struct Work {
    std::shared_ptr<std::atomic<bool>> done;
    std::stop_source stop;
    std::jthread thread;
  };

  // Answers null when there is no update, otherwise the metadata with the id under which the offer
  // was stored. A bad argument, an unknown platform word or a missing bundle path ends it before
  // any endpoint is asked.
  void check(App& app, CommandCall call, const std::stop_token& stop) const {
    auto options = check_options(call);
    auto os = updater::operating_system_word();
    auto arch = updater::architecture_word();
    // A configured bundle is taken as it is; the running executable is looked up only when none
    // was given.
    auto bundle = bundle_ ? std::expected<std::string, std::string>(*bundle_) : bundle_path();
    if (!options || !os || !arch || !bundle) {
      call.respond(ipc::invoke_error(!options ? options.error()
                                     : !os    ? os.error()
                                     : !arch  ? arch.error()
                                              : bundle.error()));
      return;
    }
    const updater::CheckContext context{current_version_, *os, *arch, installer_kind_, *bundle};
    auto update = updater::check_for_update(settings_, context, *std::move(options), stop);
    if (!update) {
      call.respond(ipc::invoke_error(update.error()));
      return;
    }
    if (!*update) {
      call.respond(ipc::InvokeOk{nullptr});
      return;
    }
    // Stored before answering, because the metadata carries the id the page needs for downloading
    // or installing.
    auto stored = std::make_shared<PendingUpdateResource>(**std::move(update));
    auto id = app.resources(call.webview_label).add(stored);
    if (!id) {
      call.respond(ipc::invoke_error(id.error().message));
      return;
    }
    call.respond(ipc::InvokeOk{updater::update_metadata(*id, stored->update)});
  }

  // An update the page was offered, and its archive, verified.
  struct Verified {
    std::shared_ptr<const PendingUpdateResource> pending;  // kept: the page may close the update meanwhile
    std::string bytes;
  };

  // The verified archive of the call's "rid", its progress sent on the call's "onEvent" channel.
  static std::expected<Verified, std::string> download_verified(App& app, const CommandCall& call,
                                                                const std::stop_token& stop) {
    // The arguments are checked before the channel is opened, so a malformed call is answered with
    // an error alone.
    auto rid = argument<std::uint32_t>(call, "rid");
    auto channel_text = argument<std::string>(call, "onEvent");
    auto headers = headers_argument(call);
    auto timeout = timeout_argument(call);
    if (!rid || !channel_text || !headers || !timeout) {
      return std::unexpected(!rid            ? rid.error()
                             : !channel_text ? channel_text.error()
                             : !headers      ? headers.error()
                                             : timeout.error());
    }
    auto channel_id = parse_channel_argument(*channel_text);
    if (!channel_id) {
      return std::unexpected(channel_id.error());
    }
    // Whatever happens from here, the page's channel ends with the download.
    Channel channel = app.channel(*channel_id, call.webview_label);
    // Looked up after the channel is made, so an unknown id ends the page's channel as well.
    auto pending = resource<PendingUpdateResource>(app, call, *rid, "update");
    if (!pending) {
      return std::unexpected(pending.error());
    }
    // Runs on the command's thread and returns when the transfer has finished, failed or been
    // stopped; until then each progress event goes to the page through `channel`, which outlives
    // the call.
    auto bytes =
        updater::download_update((*pending)->update, updater::DownloadOptions{*std::move(headers), *timeout},
                                 [&channel](nlohmann::json event) { channel.send(std::move(event)); }, stop);
    if (!bytes) {
      return std::unexpected(bytes.error());
    }
    return Verified{*std::move(pending), *std::move(bytes)};
  }

  // Answers with the id of the stored bytes, to be sent back as "bytesRid". The offer stays in the
  // table, since install needs its id too.
  static void download(App& app, CommandCall call, const std::stop_token& stop) {
    auto verified = download_verified(app, call, stop);
    if (!verified) {
      call.respond(ipc::invoke_error(verified.error()));
      return;
    }
    auto id = app.resources(call.webview_label)
                  .add(std::make_shared<DownloadedPackage>(std::move(verified->bytes)));
    call.respond(id ? ipc::InvokeResponse(ipc::InvokeOk{*id}) : ipc::invoke_error(id.error().message));
  }

  // Keeps the archive in a local for the whole installation, so the page receives no bytes id and
  // has nothing to close afterwards.
  void download_and_install(App& app, CommandCall call, const std::stop_token& stop) const {
    auto verified = download_verified(app, call, stop);
    if (!verified) {
      call.respond(ipc::invoke_error(verified.error()));
      return;
    }
    auto installed = put_in_place(app, verified->pending->update, verified->bytes, stop);
    call.respond(installed ? ipc::InvokeResponse(ipc::InvokeOk{nullptr})
                           : ipc::invoke_error(installed.error()));
  }

  // Needs both ids from the same web view that checked and downloaded, because the lookups use the
  // caller's table.
  void install(App& app, CommandCall call, const std::stop_token& stop) const {
    auto update_rid = argument<std::uint32_t>(call, "updateRid");
    auto bytes_rid = argument<std::uint32_t>(call, "bytesRid");
    if (!update_rid || !bytes_rid) {
      call.respond(ipc::invoke_error(!update_rid ? update_rid.error() : bytes_rid.error()));
      return;
    }
    auto pending = resource<PendingUpdateResource>(app, call, *update_rid, "update");
    auto package = resource<DownloadedPackage>(app, call, *bytes_rid, "update-bytes");
    if (!pending || !package) {
      call.respond(ipc::invoke_error(!pending ? pending.error() : package.error()));
      return;
    }
    auto installed = put_in_place(app, (*pending)->update, (*package)->bytes, stop);
    // On failure the bytes stay in the table, so the page can try again with the same "bytesRid"
    // without another download. They are closed only after a success.
    if (!installed) {
      call.respond(ipc::invoke_error(installed.error()));
      return;
    }
    (void)app.resources(call.webview_label).close(*bytes_rid);  // a concurrent install may have closed it
    call.respond(ipc::InvokeOk{nullptr});
  }

  // Installs verified archive bytes the way this installation's kind is replaced.
  std::expected<void, std::string> put_in_place(App& app, const updater::PendingUpdate& update,
                                                std::string_view bytes, const std::stop_token& stop) const {
    // Holds references to this call's `app` and `stop`, so it must not be kept beyond the call. It
    // blocks the command's thread until the user answers the prompt or the command is stopped.
    const updater::AdministratorRunner as_administrator = [&app,
                                                           &stop](const std::vector<std::string>& command) {
      return run_as_administrator(app.platform(), command, stop);
    };
    if (installer_kind_ == "app") {
      // Replaces the directory recorded in the offer, not one looked up again at this point.
      return updater::install_update(
          bytes, {update.bundle_path, app.context().config.identifier, {}, as_administrator, update.version});
    }
    if (installer_kind_ == "deb") {
      return updater::install_deb(bytes, app.context().config.identifier, as_administrator);
    }
    // Reached for every kind but "app" and "deb": "rpm" gives "Updates of the rpm package cannot
    // be installed on Linux."
    return std::unexpected("Updates of the " + installer_kind_ + " package cannot be installed on Linux.");
  }

  std::string installer_kind_;
  std::optional<std::string> bundle_;
  updater::UpdaterSettings settings_;
  SemVer current_version_;
  // Guards `stopped_` and `work_`. Command threads do not take it themselves, which lets
  // run_command join a finished one while holding it.
  std::mutex mutex_;
  bool stopped_ = false;
  std::list<Work> work_;
};

}  // namespace

std::unique_ptr<Plugin> make_updater_plugin(std::string installer_kind, std::optional<std::string> bundle) {
  return std::make_unique<UpdaterPlugin>(std::move(installer_kind), std::move(bundle));
}

}  // namespace larkmoor
