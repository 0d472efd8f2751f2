/*
 * Finds one named argument in a command's payload for the typed readers in the header, and words
 * the error for a value they reject.
 */
#include "bridge/command_args.hpp"

namespace larkmoor {

std::expected<const nlohmann::json*, std::string> argument_value(const CommandCall& call,
                                                                 std::string_view key) {
  const auto* json = std::get_if<nlohmann::json>(&call.request.body);
  if (json == nullptr) {
    return std::unexpected("command " + call.name + " expected a value for key " + std::string(key) +
                           " but the IPC call used a bytes payload");
  }
  // Valid JSON that is no object, such as a list, has no named arguments, so a required key is
  // then reported as missing.
  if (!json->is_object()) {
    return nullptr;
  }
  const auto found = json->find(key);
  if (found == json->end() || found->is_null()) {
    return nullptr;
  }
  // Points into the call's own body, so the result must not outlive the call or a change to that
  // body.
  return &*found;
}

std::string invalid_args(const CommandCall& call, std::string_view key, std::string_view description) {
  return "invalid args `" + std::string(key) + "` for command `" + call.name +
         "`: " + std::string(description);
}

}  // namespace larkmoor
