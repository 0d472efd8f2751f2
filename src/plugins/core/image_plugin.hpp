// The "image" plugin: RGBA images a page makes from pixels (new), decodes from PNG or JPEG bytes (from_bytes)
// or files (from_path, inside the folders the path plugin names), and reads back (rgba, size). Images live in
// the calling web view's resource table until the page closes them.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "app/resource_table.hpp"
#include "bridge/plugin.hpp"
#include "platform/platform.hpp"

namespace larkmoor {

class ImageResource final : public Resource {
 public:
  explicit ImageResource(platform::RgbaImage image) : image_(std::move(image)) {}
  [[nodiscard]] std::string_view kind() const override { return "image"; }
  [[nodiscard]] const platform::RgbaImage& image() const { return image_; }

 private:
  platform::RgbaImage image_;
};

// The largest image file from_path reads.
inline constexpr std::uintmax_t kMaxImageFileBytes = std::uintmax_t{64} << 20;

[[nodiscard]] std::unique_ptr<Plugin> make_image_plugin();

// The pixels of the image that the optional argument `key` names, nothing when it is absent or null.
[[nodiscard]] std::expected<std::optional<platform::RgbaImage>, std::string> optional_image_argument(
    App& app, const CommandCall& call, std::string_view key);

// The bytes of a JSON array of integers from 0 to 255, or what is wrong with it.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> byte_array(const nlohmann::json& value);

// An image of `width` x `height` from RGBA pixels, or why there is none (size limits, a byte count that does
// not match).
[[nodiscard]] std::expected<platform::RgbaImage, std::string> rgba_image(std::vector<std::uint8_t> rgba,
                                                                         std::int64_t width,
                                                                         std::int64_t height);

enum class FileKind { kFile, kFolder };

// True when `file` exists as a file (or a folder) and, every link followed, lies inside one of `folders`
// (also with links followed); a folder may be one of them itself.
[[nodiscard]] bool inside_any(const std::filesystem::path& file, std::span<const std::string> folders,
                              FileKind kind = FileKind::kFile);

// True when `real`, a path with no links or dot segments left (as the kernel names an open file), names
// something inside one of `folders` (whose links are followed); a folder may be one of them itself.
[[nodiscard]] bool lies_inside(const std::filesystem::path& real, std::span<const std::string> folders,
                               FileKind kind);

}  // namespace larkmoor
