// The bridge's page scripts (src/bridge/js), embedded at build time, and their rendering. Every page of
// every web view gets, at document start and in this order: prefix, ipc shim, transport, metadata, main
// bridge script; then the plugins' scripts.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.hpp"

namespace larkmoor {

namespace page_scripts {
extern const std::string_view prefix;
extern const std::string_view ipc_shim;
extern const std::string_view transport;
extern const std::string_view metadata;
extern const std::string_view bridge;
extern const std::string_view event_init;
extern const std::string_view event_plugin;
extern const std::string_view path;
extern const std::string_view drag;
extern const std::string_view print;
}  // namespace page_scripts

// Replaces every "__TEMPLATE_<name>__" in `text` by the value given for <name>, in one pass (a value that
// itself holds a placeholder is left as it is). Placeholders without a value are left untouched.
[[nodiscard]] std::string render_template(
    std::string_view text, const std::vector<std::pair<std::string_view, std::string>>& values);

// The scripts that are the same for every page of a launch, rendered once when the application is
// assembled; the invoke key is written into the transport as a JSON string.
struct BridgeScripts {
  std::string prefix;
  std::string ipc_shim;
  std::string transport;
  std::string bridge;

  [[nodiscard]] static BridgeScripts render(std::string_view invoke_key);

  // The scripts for one web view, with its labels written into the metadata statement.
  [[nodiscard]] std::vector<platform::UserScript> for_webview(std::string_view window_label,
                                                              std::string_view webview_label) const;
};

}  // namespace larkmoor
