/*
 * Builds the main window from fixed settings, then navigates and raises it through the platform.
 * The label is the shared key: the settings give it to the window, and each later call looks the
 * window up by it. Opening a URL ends in the same reveal step that other callers use alone, so a
 * navigated window also comes to the front.
 */
#include "shell/main_window.hpp"

#include "base/url/url.hpp"
#include "shell/identity.hpp"

namespace larkmoor {
namespace {

const std::string kLabel(MAIN_WINDOW_LABEL);

platform::WindowSettings main_window_settings(std::string url, const std::string& descriptor) {
  platform::WindowSettings settings;
  settings.label = kLabel;
  settings.title = PRODUCT_NAME;
  settings.inner_size = {1280, 832};
  settings.min_inner_size = platform::Size{960, 640};
  settings.resizable = true;
  settings.centred = true;
  settings.url = std::move(url);
  // Top frame only, so a frame embedded in the page does not get the descriptor.
  settings.user_scripts.push_back({descriptor, platform::InjectionFrames::kTopFrameOnly, {}});
  return settings;
}

}  // namespace

Result<> create_main_window(App& app, const std::string& descriptor) {
  // Proved at start already; parsing again keeps the window from ever loading an unparsed text.
  const auto main_url = url::parse(MAIN_URL);
  if (!main_url) {
    return fail(ErrorCode::kInvalidArgument, "valid app url: " + main_url.error().description);
  }
  if (auto created = app.create_window(main_window_settings(main_url->serialize(), descriptor)); !created) {
    return created;
  }
  if (app.platform().has_window(kLabel)) {
    (void)app.platform().evaluate_script(kLabel, descriptor);
  }
  return {};
}

void reveal_main_window(App& app) {
  platform::Platform& platform = app.platform();
  if (!platform.has_window(kLabel)) {
    return;
  }
  (void)platform.show(kLabel);
  (void)platform.unminimise(kLabel);
  (void)platform.focus(kLabel);
}

void open_in_main_window(App& app, std::string_view url) {
  platform::Platform& platform = app.platform();
  // Tested here as well as in reveal_main_window, so that navigate is not called for a label
  // without a window.
  if (!platform.has_window(kLabel)) {
    return;
  }
  if (const auto target = url::parse(url)) {
    (void)platform.navigate(kLabel, target->serialize());
  }
  reveal_main_window(app);
}

}  // namespace larkmoor
