/*
 * Builds the descriptor script by joining fixed text with the shell's identity constants.
 */
#include "shell/container_script.hpp"

#include "shell/identity.hpp"

namespace larkmoor {

// A quote would end the JavaScript string early and a backslash would start an escape, so either
// one stops the build.
static_assert(PRODUCT_NAME.find_first_of("\"\\") == std::string_view::npos &&
                  SHELL_VERSION.find_first_of("\"\\") == std::string_view::npos &&
                  RELEASE_CHANNEL.find_first_of("\"\\") == std::string_view::npos,
              "the descriptor inserts these constants without escaping");

std::string build_container_script() {
  std::string script = "window.__HALVEX_CONTAINER__ = { product: \"";
  script += PRODUCT_NAME;
  script += "\", version: \"";
  script += SHELL_VERSION;
  script += "\", channel: \"";
  script += RELEASE_CHANNEL;
  script += "\" };";
  return script;
}

}  // namespace larkmoor
