/*
 * Wraps plain functions as commands that respond exactly once, either directly on the calling
 * thread or from a task posted to the main thread.
 */
#include "plugins/core/command_table.hpp"

#include "bridge/command_args.hpp"

namespace larkmoor {

CommandFunction answer(std::function<ipc::InvokeResponse(App&, const CommandCall&)> compute) {
  return [compute = std::move(compute)](App& app, CommandCall call) { call.respond(compute(app, call)); };
}

CommandFunction on_window(
    std::function<ipc::InvokeResponse(platform::Platform&, const std::string& label)> work) {
  return [work = std::move(work)](App& app, CommandCall call) {
    auto label = optional_argument<std::string>(call, "label");
    if (!label) {
      call.respond(ipc::invoke_error(label.error()));
      return;
    }
    std::string target = label->value_or(call.window_label);
    platform::Platform& platform = app.platform();
    // The task outlives this call, so it owns its label, responder and copy of the work. The
    // window is looked up inside the task because it may close before the task runs.
    platform.post_to_main_thread(
        [&platform, work, target = std::move(target), respond = std::move(call.respond)] {
          if (!platform.has_window(target)) {
            respond(ipc::invoke_error("window not found"));
            return;
          }
          respond(work(platform, target));
        });
  };
}

}  // namespace larkmoor
