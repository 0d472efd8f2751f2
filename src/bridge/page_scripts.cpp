/*
 * Fills the bridge's page scripts with native values and lists them for injection.
 * BridgeScripts::render prepares the parts that do not depend on a web view, and for_webview adds
 * the labels of one. Text values go in as quoted JSON literals.
 */
#include "bridge/page_scripts.hpp"

#include <nlohmann/json.hpp>

namespace larkmoor {
namespace {

constexpr std::string_view kOpen = "__TEMPLATE_";
constexpr std::string_view kClose = "__";

// The result includes its quotes. The text must be UTF-8, because dump throws on other bytes.
std::string json_string(std::string_view text) {
  return nlohmann::json(std::string(text)).dump();
}

// The pattern descriptor is handed over through JSON.parse over a single-quoted string.
std::string pattern_descriptor() {
  std::string json = nlohmann::json{{"pattern", "brownfield"}}.dump();
  std::string quoted = "JSON.parse('";
  for (char c : json) {
    if (c == '\\' || c == '\'') {
      quoted.push_back('\\');
    }
    quoted.push_back(c);
  }
  return quoted + "')";
}

}  // namespace

std::string render_template(std::string_view text,
                            const std::vector<std::pair<std::string_view, std::string>>& values) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t open = text.find(kOpen);
    // Without a further placeholder, `open` is npos and this copies the whole rest.
    out.append(text.substr(0, open));
    if (open == std::string_view::npos) {
      break;
    }
    text.remove_prefix(open);
    // A name ends at the first "__", so it may hold single underscores, as window_label does, but
    // not double ones.
    const std::size_t close = text.find(kClose, kOpen.size());
    const std::string_view name = close == std::string_view::npos
                                      ? std::string_view{}
                                      : text.substr(kOpen.size(), close - kOpen.size());
    const auto value = std::ranges::find(values, name, &std::pair<std::string_view, std::string>::first);
    // An unknown or unclosed placeholder stays in the output. Only its opening is skipped, so
    // later placeholders are still found.
    if (close == std::string_view::npos || value == values.end()) {
      out.append(kOpen);
      text.remove_prefix(kOpen.size());
      continue;
    }
    out.append(value->second);
    // Inserted values are not scanned again. In "k=__TEMPLATE_a__;" the close is at 12 after the
    // prefix is cut, so 14 characters go and ";" remains.
    text.remove_prefix(close + kClose.size());
  }
  return out;
}

BridgeScripts BridgeScripts::render(std::string_view invoke_key) {
  BridgeScripts scripts;
  scripts.prefix = std::string(page_scripts::prefix);
  scripts.ipc_shim = std::string(page_scripts::ipc_shim);
  scripts.transport = render_template(page_scripts::transport, {{"invoke_key", json_string(invoke_key)}});
  // freeze_prototype is listed although empty, since a name without an entry would leave its
  // placeholder in the script.
  scripts.bridge =
      render_template(page_scripts::bridge, {{"freeze_prototype", ""},
                                             {"os_name", json_string(platform::kOperatingSystemName)},
                                             {"pattern", pattern_descriptor()},
                                             {"event_init", std::string(page_scripts::event_init)}});
  return scripts;
}

std::vector<platform::UserScript> BridgeScripts::for_webview(std::string_view window_label,
                                                             std::string_view webview_label) const {
  const std::string metadata = render_template(
      page_scripts::metadata,
      {{"window_label", json_string(window_label)}, {"webview_label", json_string(webview_label)}});
  std::vector<platform::UserScript> scripts;
  // The transport script holds the invoke key, and injecting into the top frame only keeps it out
  // of subframes.
  for (const std::string* source : {&prefix, &ipc_shim, &transport, &metadata, &bridge}) {
    scripts.push_back({*source, platform::InjectionFrames::kTopFrameOnly, {}});
  }
  return scripts;
}

}  // namespace larkmoor
