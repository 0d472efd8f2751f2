#include "platform/gtk/sandbox.hpp"

#include <gio/gio.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "base/translation.hpp"
#include "platform/gtk/gobject_ptr.hpp"

namespace larkmoor::platform::gtk {
namespace {

// WebKitGTK 2.50 runs these at fixed paths (compiled in, not looked up on PATH).
constexpr const char* kBubblewrap = "/usr/bin/bwrap";
constexpr const char* kDBusProxy = "/usr/bin/xdg-dbus-proxy";

// What WebKit does when it cannot set the sandbox up, measured with WebKitGTK 2.50.6 on Debian 12: with bwrap
// missing, with xdg-dbus-proxy missing, or with a bwrap that fails (as where the kernel or a container
// refuses user namespaces), the UI process aborts with g_error ("Failed to start dbus proxy" / "Failed to
// fully launch dbus-proxy") as its first web process starts, before any page shows. It never falls back by
// itself, so the shell must know beforehand. A working bwrap puts the web process into new mount, PID, UTS
// and network namespaces (and a user namespace of its own where it is not privileged: unprivileged users need
// the kernel's user namespaces, which a container as root does without); the network process stays outside.
//
// The probe asks for the same namespaces and mounts that WebKit's launch of the web process and of the D-Bus
// proxy need: a fresh /proc (new PID namespace), /dev and a /tmp of its own. It costs one short process
// (about 10 ms here).
constexpr std::array<const char*, 17> kProbe = {kBubblewrap,
                                                "--ro-bind",
                                                "/",
                                                "/",
                                                "--dev",
                                                "/dev",
                                                "--proc",
                                                "/proc",
                                                "--tmpfs",
                                                "/tmp",
                                                "--unshare-uts",
                                                "--unshare-pid",
                                                "--unshare-ipc",
                                                "--unshare-net",
                                                "--die-with-parent",
                                                "--",
                                                "/usr/bin/true"};
constexpr guint kProbeTimeoutMs = 2000;  // bounds a hang; a working bwrap takes milliseconds

// WebKit's D-Bus proxies listen on sockets it names in the user's runtime directory (the cache directory
// without one), the longest being this. A socket's path must fit sockaddr_un's sun_path: a longer one is cut
// short, the two proxies' paths then meet in one, and the second fails to bind ("Address already in use"),
// which again aborts the UI process (measured with a runtime directory of 116 bytes).
constexpr std::string_view kLongestProxySocket = "/webkitgtk/a11y-proxy-XXXXXX";
constexpr std::size_t kLongestRuntimeDirectory =
    sizeof(sockaddr_un{}.sun_path) - 1 - kLongestProxySocket.size();

// What the user can do about bubblewrap when it fails, for each way it does.
constexpr const char* kUserNamespacesFix = tr_noop(
    // TRANSLATORS: an instruction to the user, as each fix is; it follows "To have it, " in the sandbox
    // notice.
    "allow unprivileged user namespaces (sysctl kernel.unprivileged_userns_clone=1, and "
    "user.max_user_namespaces above 0)");
constexpr const char* kCheckBubblewrapFix = tr_noop("check that {bwrap} runs");

std::unexpected<SandboxProblem> problem(std::string reason, std::string fix) {
  return std::unexpected(SandboxProblem{std::move(reason), std::move(fix)});
}

std::string check_bubblewrap() {
  return fill(tr(kCheckBubblewrapFix), {{"bwrap", kBubblewrap}});
}

std::expected<void, SandboxProblem> check_socket_room() {
  const char* runtime = g_get_user_runtime_dir();
  if (std::strlen(runtime) > kLongestRuntimeDirectory) {
    const std::string longest = std::to_string(kLongestRuntimeDirectory);
    const std::string uid = std::to_string(getuid());
    return problem(
        fill(tr("the runtime directory {folder} is too long a path for the sandbox's D-Bus sockets"),
             {{"folder", runtime}}),
        fill(tr("start it with a runtime directory (XDG_RUNTIME_DIR) of at most {count} characters, such as "
                "/run/user/{uid}"),
             {{"count", longest}, {"uid", uid}}));
  }
  return {};
}

struct ProbeRun {
  GCancellable* cancellable;
  bool finished = false;
  bool succeeded = false;
  std::string error_output{};
  std::string failure{};
};

void probe_finished(GObject* source, GAsyncResult* result, gpointer data) {
  auto* run = static_cast<ProbeRun*>(data);
  auto* subprocess = G_SUBPROCESS(source);
  gchar* raw_error_output = nullptr;
  GError* raw_error = nullptr;
  const gboolean communicated =
      g_subprocess_communicate_utf8_finish(subprocess, result, nullptr, &raw_error_output, &raw_error);
  const GCharPtr error_output(raw_error_output);
  const GErrorPtr error(raw_error);
  run->finished = true;
  if (!communicated) {
    run->failure = error->message;
    return;
  }
  run->error_output = error_output ? error_output.get() : "";
  run->succeeded = g_subprocess_get_if_exited(subprocess) && g_subprocess_get_exit_status(subprocess) == 0;
}

// The first line of what bwrap printed, for the one-line notice.
std::string first_line(const std::string& text) {
  const std::string line = text.substr(0, text.find('\n'));
  return line.empty() ? std::string(tr("no message")) : line;
}

std::expected<void, SandboxProblem> run_probe() {
  GError* raw_error = nullptr;
  GObjectPtr<GSubprocess> subprocess(g_subprocess_newv(
      kProbe.data(),
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_PIPE),
      &raw_error));
  const GErrorPtr error(raw_error);
  if (!subprocess) {
    return problem(fill(tr("bwrap does not start: {error}"), {{"error", error->message}}),
                   check_bubblewrap());
  }
  // A context of its own, so that nothing else of the application runs while the shell waits.
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GObjectPtr<GCancellable> cancellable(g_cancellable_new());
  ProbeRun run{cancellable.get()};
  g_subprocess_communicate_utf8_async(subprocess.get(), nullptr, cancellable.get(), probe_finished, &run);
  GSource* timeout = g_timeout_source_new(kProbeTimeoutMs);
  g_source_set_callback(
      timeout,
      +[](gpointer data) -> gboolean {
        g_cancellable_cancel(static_cast<ProbeRun*>(data)->cancellable);
        return G_SOURCE_REMOVE;
      },
      &run, nullptr);
  g_source_attach(timeout, context);
  while (!run.finished) {
    g_main_context_iteration(context, TRUE);
  }
  g_source_destroy(timeout);
  g_source_unref(timeout);
  const bool timed_out = g_cancellable_is_cancelled(cancellable.get());
  if (timed_out) {
    g_subprocess_force_exit(subprocess.get());
    g_subprocess_wait(subprocess.get(), nullptr, nullptr);
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);

  if (timed_out) {
    const std::string seconds = std::to_string(kProbeTimeoutMs / 1000);
    return problem(fill(tr("bwrap did not finish within {seconds} s"), {{"seconds", seconds}}),
                   check_bubblewrap());
  }
  if (!run.failure.empty()) {
    return problem(fill(tr("bwrap could not be read: {error}"), {{"error", run.failure}}),
                   check_bubblewrap());
  }
  if (!run.succeeded) {
    return problem(
        fill(tr("bwrap cannot make the namespaces: {error}"), {{"error", first_line(run.error_output)}}),
        tr(kUserNamespacesFix));
  }
  return {};
}

// The helpers' presence and the socket paths' room: cheap, and GLib's runtime directory is read on the main
// thread, as the engine reads it.
std::expected<void, SandboxProblem> check_helpers() {
  const std::pair<const char*, const char*> helpers[] = {{kBubblewrap, "bubblewrap"},
                                                         {kDBusProxy, "xdg-dbus-proxy"}};
  for (const auto& [helper, package] : helpers) {
    if (!g_file_test(helper, G_FILE_TEST_IS_EXECUTABLE)) {
      return problem(fill(tr("{program} is not installed"), {{"program", helper}}),
                     fill(tr("install {package}"), {{"package", package}}));
    }
  }
  return check_socket_room();
}

}  // namespace

std::expected<void, SandboxProblem> check_web_process_sandbox() {
  if (auto helpers = check_helpers(); !helpers) {
    return helpers;
  }
  return run_probe();
}

// The probe needs bwrap to be there; without it the run fails and check_helpers says why.
SandboxCheck::SandboxCheck() : probe_(std::async(std::launch::async, run_probe)) {}

std::expected<void, SandboxProblem> SandboxCheck::result() {
  auto probed = probe_.valid() ? probe_.get() : run_probe();
  if (auto helpers = check_helpers(); !helpers) {
    return helpers;
  }
  return probed;
}

std::optional<SandboxProblem> sandbox_web_processes(WebKitWebContext* context, SandboxCheck& check) {
  if (auto sandbox = check.result(); !sandbox) {
    // In the user's language too: it says what the window's notice says, for a shell started from a terminal.
    const std::string line =
        fill(tr("web pages run without the engine's sandbox ({reason}; to have it, {fix})"),
             {{"reason", sandbox.error().reason}, {"fix", sandbox.error().fix}});
    g_printerr("%s: %s\n", g_get_prgname(), line.c_str());
    return std::move(sandbox).error();
  }
  // No folder of the profile is added to the sandbox: the web process never opens one (traced), since
  // cookies, local storage, IndexedDB and the cache are the network process's, which runs outside, and WebKit
  // itself mounts the one folder a web process does use (media keys). Mounting the profile would hand a
  // compromised page the cookie store the sandbox keeps from it.
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  return std::nullopt;
}

}  // namespace larkmoor::platform::gtk
