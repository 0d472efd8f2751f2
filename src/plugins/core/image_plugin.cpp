#include "plugins/core/image_plugin.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "bridge/command_args.hpp"
#include "plugins/core/command_table.hpp"
#include "plugins/core/path_plugin.hpp"

namespace larkmoor {
namespace {

namespace fs = std::filesystem;
using platform::kMaxImagePixels;
using platform::kMaxImageSide;
using platform::RgbaImage;

std::expected<std::vector<std::uint8_t>, std::string> bytes_argument(const CommandCall& call,
                                                                     std::string_view key) {
  auto value = argument_value(call, key);
  if (!value) {
    return std::unexpected(value.error());
  }
  if (*value == nullptr) {
    return std::unexpected("command " + call.name + " missing required key " + std::string(key));
  }
  auto bytes = byte_array(**value);
  if (!bytes) {
    return std::unexpected(invalid_args(call, key, bytes.error()));
  }
  return bytes;
}

ipc::InvokeResponse keep(App& app, const CommandCall& call, RgbaImage image) {
  auto id = app.resources(call.webview_label).add(std::make_shared<ImageResource>(std::move(image)));
  return id ? ok(*id) : ipc::invoke_error(id.error().message);
}

ipc::InvokeResponse decode_and_keep(App& app, const CommandCall& call,
                                    std::span<const std::uint8_t> encoded) {
  auto image = app.platform().decode_image(encoded);
  return image ? keep(app, call, *std::move(image)) : ipc::invoke_error(image.error().message);
}

// The image of the "rid" argument, or the error the page sees.
std::expected<std::shared_ptr<ImageResource>, std::string> image_argument(App& app, const CommandCall& call) {
  return resource_argument<ImageResource>(app, call, "rid", "image");
}

std::expected<std::vector<std::uint8_t>, std::string> read_image_file(const fs::path& file) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  if (error) {
    return std::unexpected("cannot read " + file.string() + ": " + error.message());
  }
  if (size > kMaxImageFileBytes) {
    return std::unexpected(file.string() + " is larger than " + std::to_string(kMaxImageFileBytes) +
                           " bytes");
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(size));
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    return std::unexpected("cannot read " + file.string());
  }
  return bytes;
}

ipc::InvokeResponse from_path(App& app, const CommandCall& call) {
  auto path = argument<std::string>(call, "path");
  if (!path) {
    return ipc::invoke_error(path.error());
  }
  const std::vector<std::string> folders =
      nameable_directories(app.platform(), app.context().config.identifier);
  if (!fs::path(*path).is_absolute() || !inside_any(*path, folders)) {
    return ipc::invoke_error(
        invalid_args(call, "path", "an existing file inside a folder that path|resolve_directory names"));
  }
  auto bytes = read_image_file(*path);
  return bytes ? decode_and_keep(app, call, *bytes) : ipc::invoke_error(bytes.error());
}

}  // namespace

std::expected<std::optional<RgbaImage>, std::string> optional_image_argument(App& app,
                                                                             const CommandCall& call,
                                                                             std::string_view key) {
  auto image = resource_argument<ImageResource>(app, call, key, "image", false);
  if (!image) {
    return std::unexpected(image.error());
  }
  return *image != nullptr ? std::optional((*image)->image()) : std::nullopt;
}

std::expected<std::vector<std::uint8_t>, std::string> byte_array(const nlohmann::json& value) {
  if (!value.is_array()) {
    return std::unexpected("invalid type: " + std::string(value.type_name()) +
                           ", expected an array of bytes");
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(value.size());
  for (const nlohmann::json& entry : value) {
    if (!entry.is_number_unsigned() || entry.get<std::uint64_t>() > 255) {
      return std::unexpected("invalid value: " + entry.dump() + ", expected an integer from 0 to 255");
    }
    bytes.push_back(static_cast<std::uint8_t>(entry.get<std::uint64_t>()));
  }
  return bytes;
}

std::expected<RgbaImage, std::string> rgba_image(std::vector<std::uint8_t> rgba, std::int64_t width,
                                                 std::int64_t height) {
  if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide ||
      width * height > kMaxImagePixels) {
    return std::unexpected("an image is 1 to " + std::to_string(kMaxImageSide) + " pixels a side and " +
                           std::to_string(kMaxImagePixels) + " pixels at most, not " + std::to_string(width) +
                           "x" + std::to_string(height));
  }
  const auto expected = static_cast<std::uint64_t>(width * height * 4);
  if (rgba.size() != expected) {
    return std::unexpected("rgba holds " + std::to_string(rgba.size()) + " bytes, a " +
                           std::to_string(width) + "x" + std::to_string(height) + " image " +
                           std::to_string(expected));
  }
  return RgbaImage{static_cast<int>(width), static_cast<int>(height), std::move(rgba)};
}

bool inside_any(const fs::path& file, std::span<const std::string> folders, FileKind kind) {
  std::error_code error;
  const fs::path real = fs::canonical(file, error);
  const bool of_kind =
      kind == FileKind::kFile ? fs::is_regular_file(real, error) : fs::is_directory(real, error);
  if (error || !of_kind) {
    return false;
  }
  return std::ranges::any_of(folders, [&real, kind](const std::string& folder) {
    std::error_code folder_error;
    const fs::path real_folder = fs::canonical(folder, folder_error);
    if (folder_error) {
      return false;
    }
    // Name by name, so that /data/app is not taken to hold /data/application/x.
    const auto [left, right] =
        std::mismatch(real_folder.begin(), real_folder.end(), real.begin(), real.end());
    return left == real_folder.end() && (right != real.end() || kind == FileKind::kFolder);
  });
}

std::unique_ptr<Plugin> make_image_plugin() {
  return std::make_unique<CommandTablePlugin>(
      "image",
      std::map<std::string, CommandFunction, std::less<>>{
          {"new", answer([](App& app, const CommandCall& call) {
             auto rgba = bytes_argument(call, "rgba");
             auto width = rgba ? argument<std::int64_t>(call, "width") : std::unexpected(rgba.error());
             auto height = width ? argument<std::int64_t>(call, "height") : std::unexpected(width.error());
             if (!height) {
               return ipc::invoke_error(height.error());
             }
             auto image = rgba_image(*std::move(rgba), *width, *height);
             return image ? keep(app, call, *std::move(image)) : ipc::invoke_error(image.error());
           })},
          {"from_bytes", answer([](App& app, const CommandCall& call) {
             auto bytes = bytes_argument(call, "bytes");
             return bytes ? decode_and_keep(app, call, *bytes) : ipc::invoke_error(bytes.error());
           })},
          {"from_path", answer(from_path)},
          {"rgba", answer([](App& app, const CommandCall& call) {
             auto image = image_argument(app, call);
             return image ? ipc::InvokeResponse(ipc::InvokeOk{ipc::Bytes((*image)->image().pixels)})
                          : ipc::invoke_error(image.error());
           })},
          {"size", answer([](App& app, const CommandCall& call) {
             auto image = image_argument(app, call);
             return image ? ok({{"width", (*image)->image().width}, {"height", (*image)->image().height}})
                          : ipc::invoke_error(image.error());
           })},
      });
}

}  // namespace larkmoor
