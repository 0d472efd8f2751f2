// How a running transfer reads to its user: "1.5 MB of 4.0 MB, 3 seconds left". Sizes are in the decimal
// units a desktop's file manager shows (1 kB = 1000 bytes); times are rounded up to whole units, so that "1
// minute left" never means more. Every word goes through the shell's catalog (tr).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace larkmoor {

// "512 bytes", "1.5 kB", "12.0 MB", "3.2 GB".
[[nodiscard]] std::string byte_size_text(std::uint64_t bytes);

// "1 second left", "45 seconds left", "2 minutes left", "3 hours left".
[[nodiscard]] std::string time_left_text(std::chrono::steady_clock::duration left);

// The received size, "of" the total where known, and the time left where known.
[[nodiscard]] std::string transfer_progress_text(std::uint64_t received, std::optional<std::uint64_t> total,
                                                 std::optional<std::chrono::steady_clock::duration> left);

}  // namespace larkmoor
