/*
 * Starts pkexec with the command as its arguments and waits for it without blocking the main loop.
 * The callback travels through the C interface in a heap-allocated box, which the completion
 * handler frees after calling it once.
 */
#include "platform/gtk/administrator.hpp"

#include <gio/gio.h>

#include <memory>

#include "platform/gtk/gobject_ptr.hpp"

namespace larkmoor::platform::gtk {

namespace {
using Finished = std::function<void(bool)>;
// By absolute path: the search path is the caller's and must not choose what gets administrator rights.
constexpr const char* kPkexec = "/usr/bin/pkexec";
}  // namespace

void run_with_pkexec(const std::vector<std::string>& command, Finished finished) {
  std::vector<const char*> argv{kPkexec};
  for (const std::string& argument : command) {
    argv.push_back(argument.c_str());
  }
  argv.push_back(nullptr);
  GError* error = nullptr;
  GObjectPtr<GSubprocess> process(g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_NONE, &error));
  if (!process) {
    const GErrorPtr reason(error);
    g_warning("cannot start %s: %s", kPkexec, reason->message);
    // A failed start is reported from inside this call, before it returns.
    finished(false);
    return;
  }
  auto box = std::make_unique<Finished>(std::move(finished));
  // The pending wait holds its own reference to the process, so `process` may go out of scope.
  g_subprocess_wait_check_async(
      process.get(), nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<Finished> report(static_cast<Finished*>(data));
        GError* failure = nullptr;
        const gboolean succeeded = g_subprocess_wait_check_finish(G_SUBPROCESS(source), result, &failure);
        // A non-zero exit status also arrives as an error; its text is dropped because the
        // callback takes only a bool.
        if (failure != nullptr) {
          g_error_free(failure);
        }
        (*report)(succeeded != FALSE);
      },
      box.release());
}

}  // namespace larkmoor::platform::gtk
