#include "shell/run.hpp"

#include <utility>

#include "app/app.hpp"
#include "base/fatal.hpp"
#include "plugins/deep_link/deep_link_plugin.hpp"
#include "plugins/global_shortcut/global_shortcut_plugin.hpp"
#include "plugins/notification/notification_plugin.hpp"
#include "plugins/opener/opener_plugin.hpp"
#include "plugins/updater/updater_plugin.hpp"
#include "shell/app_protocol_service.hpp"
#include "shell/build_settings.hpp"
#include "shell/container_script.hpp"
#include "shell/download_requests.hpp"
#include "shell/identity.hpp"
#include "shell/later_launch.hpp"
#include "shell/main_window.hpp"
#include "shell/page_permissions.hpp"
#include "shell/page_windows.hpp"
#include "shell/setup_shell.hpp"
#include "shell/shell_context.hpp"
#include "shell/url_policy.hpp"
#include "updater/installer_kind.hpp"

namespace larkmoor {

int run_shell(platform::Platform& platform) {
  // MAIN_URL first, so that when both are wrong the message is about it.
  validate_desktop_url(MAIN_URL);
  validate_desktop_url(PANEL_URL);

  std::string descriptor = build_container_script();

  auto builder = AppBuilder::create(platform);
  if (!builder) {
    exit_fatally(builder.error().message);
  }
  // Facilities register in this order: opener, notifications, global shortcut, deep links, updater.
  builder->plugin(make_opener_plugin());
  builder->plugin(make_notification_plugin(reveal_main_window));
  builder->plugin(make_global_shortcut_plugin());
  builder->plugin(make_deep_link_plugin());
  builder->plugin(
      make_updater_plugin(std::string(updater::installer_kind_name(updater::current_installer_kind()))));
  builder->app_protocol(serve_app_protocol);
  builder->persist_website_data();
  builder->recoverable_pages(is_product_page);
  builder->developer_tools(build_settings::kDeveloperTools);
  // What the product asks the engine for (camera, notifications, ...) and which downloads pages may start,
  // granted to the origins of the product's own pages, ports included.
  const std::vector<std::string> origins = product_origins(MAIN_URL, PANEL_URL);
  use_page_permissions(*builder, platform, origins, std::string(PRODUCT_NAME));
  use_download_requests(*builder, platform, origins, std::string(PRODUCT_NAME));
  // What the product opens in a new window opens in one of the shell's, signed in as the product is.
  use_page_windows(*builder, origins);
  // A launch while the shell runs brings its window back; a drop loads nothing but the product's own pages.
  builder->later_launches(on_later_launch);
  builder->dropped_links(is_product_page);
  builder->setup([descriptor = std::move(descriptor)](App& app) { return setup_shell(app, descriptor); });
  if (!build_settings::kDevTrustedCertificate.empty()) {
    builder->trust_certificate(std::string(build_settings::kDevTrustedCertificate),
                               std::string(SERVICE_HOST));
  }

  ShellContext context = construct_context();
  auto app = std::move(*builder).build(std::move(context));
  if (!app) {
    exit_fatally("error while running Halvex desktop shell: " + app.error().message);
  }
  return (*app)->run();
}

}  // namespace larkmoor
