// Channels: a command streams any number of messages back to one page callback. Small messages are
// evaluated in the page directly; larger ones wait in the ChannelDataQueue until the page fetches them
// with the channel fetch command, so no huge script is ever evaluated.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/ipc/invoke.hpp"

namespace larkmoor {

// Payloads waiting to be fetched, by queue id. Shared by all web views; one lock. Each entry can be taken
// only by the web view it was queued for: ids count up from 0, so any page could guess another's.
class ChannelDataQueue {
 public:
  // Stores `body` for `webview_label` under the next id (the first is 0) and returns that id.
  std::uint32_t push(std::string webview_label, ipc::InvokeBody body);
  // Removes and returns the entry, or nothing when there is none for this web view (never queued, queued
  // for another web view, or fetched already).
  std::optional<ipc::InvokeBody> take(std::uint32_t id, std::string_view webview_label);
  // Drops every entry of a web view whose page has gone (a new document, or the web view closed): nobody is
  // left to fetch them.
  void forget(std::string_view webview_label);

 private:
  struct Entry {
    std::string webview_label;
    ipc::InvokeBody body;
  };
  std::atomic<std::uint32_t> next_id_{0};
  std::mutex mutex_;
  std::map<std::uint32_t, Entry> entries_;
};

// Largest payloads evaluated directly; anything larger goes through the queue.
inline constexpr std::size_t kMaxDirectJsonBytes = 8191;
inline constexpr std::size_t kMaxDirectRawBytes = 1023;

// The page-side callback id a command argument of channel type names: "__CHANNEL__:<id>".
[[nodiscard]] std::expected<std::uint32_t, std::string> parse_channel_argument(std::string_view text);

// A channel ends when it is dropped, closed or not: the page learns there is nothing more to wait for.
class Channel {
 public:
  // `evaluate` runs a script in the channel's page (it posts to the main thread itself).
  Channel(std::uint32_t id, std::string webview_label, ChannelDataQueue& queue,
          std::function<void(std::string)> evaluate)
      : id_(id), webview_label_(std::move(webview_label)), queue_(queue), evaluate_(std::move(evaluate)) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  ~Channel() { close(); }

  [[nodiscard]] std::uint32_t id() const { return id_; }

  // Sends one message; messages carry an index so the page can restore their order.
  void send(ipc::InvokeBody message);
  // Tells the page the channel is done; only the first call sends the end.
  void close();

  // The script for message `index` (exposed for tests).
  [[nodiscard]] std::string message_script(ipc::InvokeBody message, std::uint32_t index);

 private:
  std::uint32_t id_;
  std::string webview_label_;
  ChannelDataQueue& queue_;
  std::function<void(std::string)> evaluate_;
  std::atomic<std::uint32_t> next_index_{0};
  std::atomic<bool> closed_{false};
};

}  // namespace larkmoor
