#include "shell/later_launch.hpp"

#include <algorithm>
#include <ranges>

#include "base/url/url.hpp"
#include "shell/main_window.hpp"

namespace larkmoor {

void on_later_launch(App& app, const std::vector<std::string>& args) {
  // The deep-link facility takes every argument that parses as a URL, as this does.
  const bool has_link = std::ranges::any_of(
      args | std::views::drop(1), [](const std::string& arg) { return url::parse(arg).has_value(); });
  if (!has_link) {
    reveal_main_window(app);
  }
}

}  // namespace larkmoor
