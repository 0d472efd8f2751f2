/*
 * Feeds deep-link event payloads to the URL policy and shows the result in the main window,
 * testing a whole batch before acting on its first link.
 */
#include "shell/incoming_links.hpp"

#include <algorithm>

#include "base/url/url.hpp"
#include "plugins/deep_link/deep_link_plugin.hpp"
#include "shell/main_window.hpp"
#include "shell/url_policy.hpp"

namespace larkmoor {
namespace {

// The string test must come first, because get_ref throws on a JSON value of another type. An
// empty array passes and then opens nothing.
bool is_valid_batch(const nlohmann::json& payload) {
  return payload.is_array() && std::ranges::all_of(payload, [](const nlohmann::json& link) {
           return link.is_string() && url::parse(link.get_ref<const std::string&>()).has_value();
         });
}

}  // namespace

void install_incoming_link_listener(App& app) {
  // The handler holds app by reference, so app must outlive it.
  app.events().listen(std::string(kDeepLinkEvent),
                      [&app](const nlohmann::json& payload) { on_incoming_links(app, payload); });
}

void on_incoming_links(App& app, const nlohmann::json& payload) {
  if (!is_valid_batch(payload)) {
    return;
  }
  for (const nlohmann::json& link : payload) {
    // resolve_incoming_link parses the text again, so it sees the URL's serialisation, not the raw text.
    const std::string serialised = url::parse(link.get_ref<const std::string&>())->serialize();
    if (const auto target = resolve_incoming_link(serialised)) {
      open_in_main_window(app, *target);
    } else {
      reveal_main_window(app);
    }
  }
}

}  // namespace larkmoor
