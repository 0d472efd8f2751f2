/*
 * Takes page requests from two transports and turns each into one decision: run a plugin command,
 * answer with an error, or drop it. on_scheme_request and on_script_message unpack their own
 * formats and meet in dispatch, each handing it a callback that encodes the answer for its
 * transport. The key is tested before the costly parsing on both paths and again in dispatch, on
 * the decoded request. Message text is decoded on decoder_ and commands run on workers_, so an
 * answer can arrive long after the entry point has returned. The members are not changed after
 * construction.
 */
#include "bridge/command_router.hpp"

#include <algorithm>

#include "bridge/ipc/decode.hpp"
#include "bridge/ipc/encode.hpp"

namespace larkmoor {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

url::Url app_protocol_url() {
  // A constant that always parses.
  return *url::parse("shell://localhost");
}

// Owns its strings, because dispatch moves the command into a call that outlives the request name
// it was cut from.
struct SplitCommand {
  std::string plugin;
  std::string command;
};

// The caller must have checked the prefix, since it is cut off by length alone.
// "plugin:event|listen" gives "event" and "listen". The first bar splits, so "plugin:a|b|c" gives
// "a" and "b|c"; without a bar the command is empty, and has_command then decides on the empty
// name.
SplitCommand split_plugin_command(std::string_view full) {
  full.remove_prefix(kPluginPrefix.size());
  const std::size_t bar = full.find('|');
  if (bar == std::string_view::npos) {
    return {std::string(full), ""};
  }
  return {std::string(full.substr(0, bar)), std::string(full.substr(bar + 1))};
}

}  // namespace

// The key is held by reference and the plugins as a span, so neither may be destroyed, nor the
// plugin array reallocated, while the router is in use.
CommandRouter::CommandRouter(platform::Platform& platform, PluginRunner run, const InvokeKey& key,
                             std::shared_ptr<const PermissionSet> permissions,
                             std::span<const std::unique_ptr<Plugin>> plugins,
                             std::vector<std::string> custom_schemes, TaskPool& workers, TaskPool& decoder)
    : platform_(platform),
      run_(std::move(run)),
      key_(key),
      permissions_(std::move(permissions)),
      plugins_(plugins),
      custom_schemes_(std::move(custom_schemes)),
      app_url_(app_protocol_url()),
      workers_(workers),
      decoder_(decoder) {}

// Passes the label as both window and web view, just as both transports do when they call
// dispatch, so the answer fits what a real request from that window would get.
bool CommandRouter::grants_local_pages(std::string_view command, std::string_view label) const {
  return permissions_->resolve_access(command, label, label, CallerOrigin{true, std::nullopt}).has_value();
}

// A URL that does not parse counts as not local.
bool CommandRouter::is_local_page(std::string_view page_url) const {
  const auto page = url::parse(page_url);
  return page && classify_caller(*page, app_url_, custom_schemes_).local;
}

std::vector<std::string> CommandRouter::local_page_patterns() const {
  std::vector<std::string> patterns;
  for (const std::string& scheme : custom_schemes_) {
    patterns.push_back(scheme + "://*/*");
  }
  if (std::ranges::find(custom_schemes_, app_url_.scheme()) == custom_schemes_.end()) {
    patterns.push_back(app_url_.scheme() + "://" + app_url_.host_serialized() + "/*");
  }
  return patterns;
}

// Needs just the method and headers, so it can be asked before a body exists. A missing key header
// means no, like a wrong one.
bool CommandRouter::reads_body(const platform::SchemeRequest& head) const {
  const std::string* key = ipc::find_header(head.headers, "Shell-Invoke-Key");
  return head.method == "POST" && key != nullptr && key_.matches(*key);
}

void CommandRouter::on_scheme_request(platform::SchemeRequest request, platform::SchemeResponder respond) {
  // Browsers send a preflight without the custom headers' values, so it cannot carry the key and
  // must be answered before any key check. Without the "*" below, a cross-origin page could not
  // send its own headers with the POST that follows.
  if (request.method == "OPTIONS") {
    platform::SchemeResponse answer{200, "OK", ipc::cross_origin_headers(), {}};
    answer.headers.emplace_back("Access-Control-Allow-Headers", "*");
    respond(std::move(answer));
    return;
  }
  if (request.method != "POST") {
    respond(ipc::plain_text_response(405, "Method Not Allowed", "only POST and OPTIONS are allowed"));
    return;
  }
  if (!platform_.has_window(request.webview_label)) {
    respond(ipc::plain_text_response(500, "Internal Server Error", "failed to acquire webview reference"));
    return;
  }
  // This limit and the next are answered before any decoding. They differ for the page: a body
  // that is too long will fail again, while a 503 invites another try.
  if (request.body_too_long) {
    respond(ipc::plain_text_response(
        413, "Content Too Large",
        "request body longer than " + std::to_string(ipc::kMaxRequestBody) + " bytes"));
    return;
  }
  if (request.over_capacity) {
    respond(ipc::plain_text_response(503, "Service Unavailable",
                                     "too many request bodies in flight; try again when some are answered"));
    return;
  }
  // The head is decoded apart from the body so that the key it carries can be tested first.
  auto head = ipc::decode_protocol_head(request);
  if (!head) {
    respond(ipc::plain_text_response(500, "Internal Server Error", std::move(head.error())));
    return;
  }
  // The body is read only for the launch key: a page without it costs no parsing.
  if (!key_.matches(head->request.invoke_key)) {
    return;
  }
  auto body = ipc::decode_protocol_body(head->body_type, request.body);
  if (!body) {
    respond(ipc::plain_text_response(500, "Internal Server Error", std::move(body.error())));
    return;
  }
  head->request.body = *std::move(body);
  // Window and web view share one label here, so dispatch gets the same string twice.
  const std::string label = request.webview_label;
  dispatch(std::move(head->request), label, label,
           [respond = std::move(respond)](ipc::InvokeResponse response) {
             respond(ipc::encode_protocol_response(response));
           });
}

void CommandRouter::on_script_message(platform::ScriptMessage message) {
  // The URL reported by the platform, not the text, says who is calling. Without a usable one the
  // caller cannot be classified, so the message is dropped.
  auto current_url = url::parse(message.current_url);
  if (!current_url) {
    return;
  }
  if (message.text_too_long) {
    (void)platform_.evaluate_script(message.webview_label,
                                    "console.error(\"JSON error: message longer than " +
                                        std::to_string(ipc::kMaxMessageLength) + " characters\")");
    return;
  }
  if (message.over_capacity) {
    (void)platform_.evaluate_script(
        message.webview_label,
        "console.error(\"too many messages in flight; try again when some are answered\")");
    return;
  }
  // Any frame can post here, as often and as much as it likes. A text that does not hold the key cannot run
  // anything, so it is not parsed at all (as a scheme request without the key is not read); the rest is
  // parsed away from the window's thread.
  if (!key_.appears_in(message.text)) {
    return;
  }
  // Finding the key somewhere in the text is a cheap filter; dispatch still compares the decoded
  // key. The task owns the message and the URL because it runs after this call has returned, and
  // it holds `this`, so the router must outlive queued tasks.
  decoder_.post([this, message = std::move(message), current_url = *std::move(current_url)] {
    decode_and_dispatch(message, current_url);
  });
}

void CommandRouter::decode_and_dispatch(const platform::ScriptMessage& message, const url::Url& current_url) {
  // The answer callback captures this reference instead of `this`, so a late answer needs the
  // platform alive but not the router.
  platform::Platform& platform = platform_;
  const std::string& label = message.webview_label;
  auto decoded = ipc::decode_message(message.text, current_url);
  if (!decoded) {
    // Dumping the error as a JSON string adds the quotes and escapes that keep it a single literal
    // inside the script. The replace handler matters because the text may echo invalid UTF-8, on
    // which the default handler throws.
    const std::string text =
        nlohmann::json(decoded.error()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // This runs on the decoder's thread, hence the deferred call where on_script_message evaluates
    // directly.
    platform::evaluate_script_later(platform, label, "console.error(" + text + ")");
    return;
  }
  // Copied out before the request is moved into dispatch; the answer needs both ids later.
  const std::uint32_t callback = decoded->callback;
  const std::uint32_t error = decoded->error;
  dispatch(std::move(*decoded), label, label,
           [&platform, label, callback, error](ipc::InvokeResponse response) {
             platform::evaluate_script_later(platform, label,
                                             ipc::encode_callback_script(response, callback, error));
           });
}

// The first plugin with the name wins. The pointer is borrowed from plugins_, and null means there
// is none.
Plugin* CommandRouter::find_plugin(std::string_view name) const {
  for (const auto& plugin : plugins_) {
    if (plugin->name() == name) {
      return plugin.get();
    }
  }
  return nullptr;
}

void CommandRouter::dispatch(ipc::InvokeRequest request, std::string window_label, std::string webview_label,
                             std::function<void(ipc::InvokeResponse)> respond) {
  const CallerOrigin caller = classify_caller(request.url, app_url_, custom_schemes_);
  if (!key_.matches(request.invoke_key)) {
    // Dropped without an answer: a page without the key learns nothing, not even that the command exists.
    return;
  }
  const std::string full_name = request.command;
  // No value means refused, while an empty list still counts as granted. Without a permission set
  // this stays unset, so plugin commands other than the channel fetch are refused.
  std::optional<std::vector<acl::CommandGrant>> grants;
  if (permissions_) {
    grants = permissions_->resolve_access(full_name, window_label, webview_label, caller);
  }
  const bool plugin_command = full_name.starts_with(kPluginPrefix);
  // Plugin commands need a grant even from local pages. A local page asking for "foo" without a
  // grant passes here and is told "not found" below; a remote page asking the same is told "not
  // allowed".
  if (!grants && (plugin_command || !caller.local) && full_name != kFetchChannelDataCommand) {
    respond(ipc::invoke_error("Command " + full_name + " not allowed by ACL"));
    return;
  }
  if (!plugin_command) {
    // The application registers no commands of its own.
    respond(ipc::invoke_error("Command " + full_name + " not found"));
    return;
  }
  auto [plugin_name, command] = split_plugin_command(full_name);
  Plugin* plugin = find_plugin(plugin_name);
  if (plugin == nullptr) {
    respond(ipc::invoke_error("plugin " + plugin_name + " not found"));
    return;
  }
  if (!plugin->has_command(command)) {
    respond(ipc::invoke_error("Command " + command + " not found"));
    return;
  }
  // Command, request, labels and callback are moved away here, so nothing below may use them. The
  // channel fetch can get this far without a grant and then carries an empty list.
  CommandCall call{std::move(command),
                   std::move(request),
                   std::move(window_label),
                   std::move(webview_label),
                   grants.value_or(std::vector<acl::CommandGrant>{}),
                   std::move(respond)};
  // The task holds a bare plugin pointer, which relies on the plugins outliving queued work. It is
  // mutable so that the call can be moved into run_ instead of copied.
  workers_.post([this, plugin, call = std::move(call)]() mutable { run_(*plugin, std::move(call)); });
}

}  // namespace larkmoor
