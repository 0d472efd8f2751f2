#include "plugins/opener/opener_plugin.hpp"

#include <iostream>
#include <optional>
#include <string>
#include <utility>

#include "app/app.hpp"
#include "base/url/url.hpp"
#include "bridge/command_args.hpp"
#include "plugins/opener/url_scope.hpp"

namespace larkmoor {

namespace opener_scripts {
extern const std::string_view link_click;
}  // namespace opener_scripts

namespace {

// Asks for the desktop's default application, not a browser inside the shell.
constexpr std::string_view kInAppBrowser = "inAppBrowser";

// The URL in its serialised form when it is a web, mail or telephone link: what may go to another
// application without a page's command.
std::optional<std::string> outside_link(std::string_view url) {
  const auto parsed = url::parse(url);
  if (!parsed) {
    return std::nullopt;
  }
  const std::string& scheme = parsed->scheme();
  if (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "tel") {
    return std::nullopt;
  }
  return parsed->serialize();
}

class OpenerPlugin final : public Plugin {
 public:
  [[nodiscard]] std::string_view name() const override { return "opener"; }

  Result<> initialize(App& app, const nlohmann::json* /*settings*/) override {
    // The scope of the opener's own "allow-default-urls" permission decides the links pages ask to have
    // opened elsewhere without the command.
    const auto& catalogue = app.context().permissions->catalogue();
    const auto manifest = catalogue.find("opener");
    if (manifest != catalogue.end()) {
      const auto permission = manifest->second.permissions.find("allow-default-urls");
      if (permission != manifest->second.permissions.end() && permission->second.scope_allow) {
        default_urls_ = *permission->second.scope_allow;
      }
    }
    return {};
  }

  [[nodiscard]] std::vector<PageScript> page_scripts() const override {
    return {{std::string(opener_scripts::link_click), std::string(kOpenUrlCommand)}};
  }

  [[nodiscard]] bool has_command(std::string_view command) const override { return command == "open_url"; }

  void run_command(App& app, CommandCall call) override {
    auto url = argument<std::string>(call, "url");
    auto with = optional_argument<std::string>(call, "with");
    if (!url || !with) {
      call.respond(ipc::invoke_error(!url ? url.error() : with.error()));
      return;
    }
    if (*with == kInAppBrowser) {
      with->reset();
    }
    const acl::CommandScope scope = scope_of(app, call);
    if (auto admitted = opener::check_open_url(*url, *with, scope.allow, scope.deny); !admitted) {
      call.respond(ipc::invoke_error(admitted.error()));
      return;
    }
    app.platform().post_to_main_thread(
        [&app, url = std::move(*url), with = std::move(*with), respond = std::move(call.respond)]() mutable {
          app.platform().open_uri(std::move(url), std::move(with),
                                  [respond = std::move(respond)](Result<> started) {
                                    respond(started ? ipc::InvokeResponse(ipc::InvokeOk{nullptr})
                                                    : ipc::invoke_error(started.error().message));
                                  });
        });
  }

  bool on_new_window_request(App& app, const platform::NewWindowRequest& request) override {
    // Pages with the link-click script keep the engine's course for what the script leaves alone.
    if (app.local_page_granted(kOpenUrlCommand, request.label, request.page_url)) {
      return false;
    }
    const auto link = outside_link(request.url);
    if (link && opener::check_open_url(*link, std::nullopt, default_urls_, {})) {
      app.platform().open_uri(*link, std::nullopt, [url = *link](Result<> started) {
        if (!started) {
          std::cerr << "Could not open " << url << ": " << started.error().message << "\n";
        }
      });
      return true;
    }
    // A request for another window opens nothing; a modifier click on any other link loads as usual.
    return !request.modifier_click;
  }

 private:
  // The scopes of the grants that admitted the call, with the opener's global scope.
  static acl::CommandScope scope_of(const App& app, const CommandCall& call) {
    const PermissionSet& permissions = *app.context().permissions;
    acl::CommandScope merged;
    const auto add = [&merged](const acl::CommandScope& scope) {
      merged.allow.insert(merged.allow.end(), scope.allow.begin(), scope.allow.end());
      merged.deny.insert(merged.deny.end(), scope.deny.begin(), scope.deny.end());
    };
    for (const acl::CommandGrant& grant : call.grants) {
      if (const acl::CommandScope* scope =
              grant.scope_id ? permissions.command_scope(*grant.scope_id) : nullptr) {
        add(*scope);
      }
    }
    const auto& global = permissions.resolved().global_scopes;
    if (const auto opener = global.find("opener"); opener != global.end()) {
      add(opener->second);
    }
    return merged;
  }

  acl::ScopeEntries default_urls_;
};

}  // namespace

std::unique_ptr<Plugin> make_opener_plugin() {
  return std::make_unique<OpenerPlugin>();
}

}  // namespace larkmoor
