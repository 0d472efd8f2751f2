#include "shell/setup_shell.hpp"

#include "shell/main_window.hpp"

namespace larkmoor {

Result<> setup_shell(App& app, const std::string& descriptor) {
  if (auto window = create_main_window(app, descriptor); !window) {
    return window;
  }
  return {};
}

}  // namespace larkmoor
