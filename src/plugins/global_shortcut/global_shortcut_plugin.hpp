// The global-shortcut facility: system-wide key combinations and their handlers, one table under one
// lock. The shell registers its command-palette shortcut here; pages have four commands that the
// permission set of this build grants to none of them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "bridge/plugin.hpp"
#include "platform/platform.hpp"

namespace larkmoor {

using ShortcutHandler = std::function<void(App&, platform::KeyState)>;

[[nodiscard]] std::unique_ptr<Plugin> make_global_shortcut_plugin();

// Registers `key` (named `text`, e.g. "super+KeyK") with the system and records it in the facility's
// table. Must run on the main thread. Fails with the system's refusal; the table is then unchanged.
[[nodiscard]] Result<> register_global_shortcut(App& app, std::string text, const platform::HotKey& key,
                                                ShortcutHandler handler);

}  // namespace larkmoor
