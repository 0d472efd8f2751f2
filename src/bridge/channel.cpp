/*
 * Carries messages from native code to a page callback by evaluating generated script in the web
 * view. Small messages travel inside the script; larger ones wait in ChannelDataQueue until the
 * page fetches them by id.
 */
#include "bridge/channel.hpp"

#include "bridge/command_router.hpp"
#include "bridge/ipc/header_values.hpp"

namespace larkmoor {
namespace {

constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

// Prints compact JSON and replaces invalid UTF-8 instead of throwing.
std::string dump(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// object is pasted in as script source, so it must already be a valid expression.
std::string run_callback(std::uint32_t id, const std::string& object) {
  return "window.__SHELL_INTERNALS__.runCallback(" + std::to_string(id) + ", " + object + ")";
}

}  // namespace

std::uint32_t ChannelDataQueue::push(std::string webview_label, ipc::InvokeBody body) {
  const std::uint32_t id = next_id_.fetch_add(1);
  const std::lock_guard lock(mutex_);
  entries_.insert_or_assign(id, Entry{std::move(webview_label), std::move(body)});
  return id;
}

// Hands a body out once. A label that does not match gets nothing and leaves the entry for its
// owner.
std::optional<ipc::InvokeBody> ChannelDataQueue::take(std::uint32_t id, std::string_view webview_label) {
  const std::lock_guard lock(mutex_);
  const auto entry = entries_.find(id);
  if (entry == entries_.end() || entry->second.webview_label != webview_label) {
    return std::nullopt;
  }
  ipc::InvokeBody body = std::move(entry->second.body);
  entries_.erase(entry);
  return body;
}

void ChannelDataQueue::forget(std::string_view webview_label) {
  const std::lock_guard lock(mutex_);
  std::erase_if(entries_,
                [webview_label](const auto& entry) { return entry.second.webview_label == webview_label; });
}

// "__CHANNEL__:7" yields 7; a missing prefix and a bad number give different errors.
std::expected<std::uint32_t, std::string> parse_channel_argument(std::string_view text) {
  if (!text.starts_with(kChannelPrefix)) {
    return std::unexpected("invalid channel string");
  }
  const auto id = ipc::parse_u32(text.substr(kChannelPrefix.size()));
  if (!id) {
    return std::unexpected("invalid channel ID");
  }
  return *id;
}

// The limits are inclusive: JSON is measured as printed text, raw data by its byte count. Bytes 1
// and 2 become new Uint8Array([1,2]).buffer.
std::string Channel::message_script(ipc::InvokeBody message, std::uint32_t index) {
  const std::string index_text = std::to_string(index);
  if (const auto* json = std::get_if<nlohmann::json>(&message)) {
    std::string text = dump(*json);
    if (text.size() <= kMaxDirectJsonBytes) {
      return run_callback(id_, "{\"message\": " + text + ", \"index\": " + index_text + "}");
    }
  } else if (const auto& bytes = std::get<ipc::Bytes>(message); bytes.size() <= kMaxDirectRawBytes) {
    return run_callback(id_, "{\"message\": new Uint8Array(" + dump(nlohmann::json(bytes)) +
                                 ").buffer, \"index\": " + index_text + "}");
  }
  // queued names the stored body, id_ the page callback. The fetch is asynchronous, so later
  // messages may arrive first; the index still tells the order.
  const std::uint32_t queued = queue_.push(webview_label_, std::move(message));
  return "window.__SHELL_INTERNALS__.invoke(" + dump(std::string(kFetchChannelDataCommand)) +
         ", null, { headers: { 'Shell-Channel-Id': '" + std::to_string(queued) +
         "' } }).then((response) => window.__SHELL_INTERNALS__.runCallback(" + std::to_string(id_) +
         ", { message: response, index: " + index_text + " })).catch(console.error)";
}

void Channel::send(ipc::InvokeBody message) {
  evaluate_(message_script(std::move(message), next_index_.fetch_add(1)));
}

void Channel::close() {
  // exchange() lets only the first call send the end marker, which takes the next index after the
  // messages.
  if (closed_.exchange(true)) {
    return;
  }
  evaluate_(
      run_callback(id_, "{\"end\": true, \"index\": " + std::to_string(next_index_.fetch_add(1)) + "}"));
}

}  // namespace larkmoor
