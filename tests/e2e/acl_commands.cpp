// Prints, as a JSON array, the full name of every command the permission catalogue knows
// ("plugin:window|show", ...): the list the refusal test has the remote product page call.
#include <iostream>
#include <set>

#include <nlohmann/json.hpp>

#include "bridge/acl/catalogue.hpp"

int main() {
  std::set<std::string> names;
  for (const auto& [plugin_key, manifest] : larkmoor::acl::build_catalogue()) {
    for (const auto& [identifier, permission] : manifest.permissions) {
      for (const auto& command : permission.commands_allowed) {
        names.insert(larkmoor::acl::command_prefix(plugin_key) + command);
      }
    }
  }
  std::cout << nlohmann::json(names).dump() << "\n";
}
