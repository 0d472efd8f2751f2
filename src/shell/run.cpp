#include "shell/run.hpp"

#include "shell/identity.hpp"
#include "shell/url_policy.hpp"

namespace larkmoor {

int run() {
  // Both configured URLs are proved before anything else exists; MAIN_URL first, so when both are wrong
  // the message is about it.
  validate_desktop_url(MAIN_URL);
  validate_desktop_url(PANEL_URL);
  return 0;
}

}  // namespace larkmoor
