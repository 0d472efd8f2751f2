// Which token a window is raised with when another process hands the shell a reason to come forward: a
// launch of the desktop's (its startup notification), or the desktop portal's shortcut. Desktops that
// prevent focus stealing raise a window only for a token they gave out.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace larkmoor::platform {

// What a launch carries: XDG_ACTIVATION_TOKEN (Wayland's xdg-activation) and DESKTOP_STARTUP_ID (X11's
// startup notification; launchers on Wayland set it to the same token).
struct LaunchTokens {
  std::optional<std::string> activation_token;
  std::optional<std::string> startup_id;
};

// Tokens are short opaque words; anything longer, empty or with spaces or control bytes came from
// somewhere else and is not passed on to the display server.
inline constexpr std::size_t kMaxActivationToken = 512;

[[nodiscard]] inline bool usable_activation_token(std::string_view token) {
  return !token.empty() && token.size() <= kMaxActivationToken &&
         std::ranges::all_of(token, [](char c) { return c > ' ' && c < '\x7f'; });
}

// On Wayland the xdg-activation token, or the startup id where a launcher set only that; on X11 only the
// startup id, since an X server knows nothing of Wayland's tokens.
[[nodiscard]] inline std::optional<std::string> activation_token_for(bool wayland,
                                                                     const LaunchTokens& tokens) {
  const auto usable = [](const std::optional<std::string>& token) {
    return token && usable_activation_token(*token);
  };
  if (wayland && usable(tokens.activation_token)) {
    return tokens.activation_token;
  }
  if (usable(tokens.startup_id)) {
    return tokens.startup_id;
  }
  return std::nullopt;
}

}  // namespace larkmoor::platform
