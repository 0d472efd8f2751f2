/*
 * Commands come in through the table built at the end, and each one that makes an image finishes
 * in keep, which stores an ImageResource under the calling web view and answers its id. The rgba
 * and size commands look that id up again. Raw pixels are validated and stored straight away,
 * while encoded bytes and files go through ImageDecoder, whose single worker also does the file
 * reading. Steps that can fail return std::expected with a text meant for the page, and the first
 * failure becomes the response. The validators and path checks near the end are declared in the
 * header for other plugins.
 */
#include "plugins/core/image_plugin.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>

#include "base/file_descriptor.hpp"
#include "base/task_pool.hpp"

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
  // Two failures are kept apart: an error from argument_value is passed on as it is, while a null
  // pointer means the key was not given and gets its own message.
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
  // The pixels are moved into the resource, not copied. From here the table owns the image, and if
  // add fails nothing else holds it.
  auto id = app.resources(call.webview_label).add(std::make_shared<ImageResource>(std::move(image)));
  return id ? ok(*id) : ipc::invoke_error(id.error().message);
}

ipc::InvokeResponse decode_and_keep(App& app, const CommandCall& call,
                                    std::span<const std::uint8_t> encoded) {
  // The encoded bytes are only borrowed, so a caller has to keep its vector alive until this
  // returns. Both callers hold it in a local variable.
  auto image = app.platform().decode_image(encoded);
  return image ? keep(app, call, *std::move(image)) : ipc::invoke_error(image.error().message);
}

// The image of the "rid" argument, or the error the page sees.
std::expected<std::shared_ptr<ImageResource>, std::string> image_argument(App& app, const CommandCall& call) {
  return resource_argument<ImageResource>(app, call, "rid", "image");
}

// Reads the image file at `path`, opened once: whatever is checked (a regular file, inside one of `folders`,
// not too large) is checked on the descriptor that is then read, so that nothing swapped in between a check
// and the read is ever read. A link as the last name is refused; a FIFO is neither waited for nor read.
std::expected<std::vector<std::uint8_t>, std::string> read_image_file(const CommandCall& call,
                                                                      const std::string& path,
                                                                      std::span<const std::string> folders) {
  // One text covers a missing file, a link, a wrong file type and a place outside the folders, so
  // the answer does not tell the page which of them it was.
  const std::string refused =
      invalid_args(call, "path", "an existing file inside a folder that path|resolve_directory names");
  // O_NOFOLLOW looks at the last name only. Links among the folders before it are followed by
  // open, which is why the real place is looked up below. O_NONBLOCK lets the open of a FIFO
  // without a writer return, so that S_ISREG can then turn it down.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::unexpected(refused);
  }
  // Where the opened file is, every link on the way followed, as the kernel knows it.
  std::error_code error;
  // The kernel's name for the descriptor is absolute and free of links, which is the form
  // lies_inside requires. Resolving `path` a second time could lead to a different file.
  const fs::path opened = fs::read_symlink("/proc/self/fd/" + std::to_string(file.get()), error);
  if (error || !lies_inside(opened, folders, FileKind::kFile)) {
    return std::unexpected(refused);
  }
  // Refused before the buffer is allocated, so a huge file costs no memory. A file of exactly the
  // cap passes.
  if (static_cast<std::uintmax_t>(status.st_size) > kMaxImageFileBytes) {
    return std::unexpected(path + " is larger than " + std::to_string(kMaxImageFileBytes) + " bytes");
  }
  // The file may grow after fstat: never more than one byte past the cap is read.
  constexpr auto kCap = static_cast<std::size_t>(kMaxImageFileBytes);
  // The spare byte lets the end of the file be seen without growing the buffer: 1000 bytes get a
  // buffer of 1001, the first read can fill 1000 and the next returns 0. It also keeps the buffer
  // of an empty file from having size 0, which doubling could not enlarge.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size) + 1);
  std::size_t used = 0;
  while (used <= kCap) {
    // Reached when the file has grown since fstat. The buffer doubles, say from 1001 to 2002, but
    // stops at kCap + 1. As used is at most kCap here, the new size is always larger, so read is
    // never asked for 0 bytes, whose result would look like the end of the file.
    if (used == bytes.size()) {
      bytes.resize(std::min(kCap + 1, bytes.size() * 2));
    }
    const ssize_t got = ::read(file.get(), bytes.data() + used, bytes.size() - used);
    // A signal arrived before any byte was read: nothing was consumed, so the same read is tried
    // again.
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return std::unexpected("cannot read " + path + ": " + std::strerror(errno));
    }
    if (got == 0) {
      break;
    }
    used += static_cast<std::size_t>(got);
  }
  // True only when the byte past the cap was filled, which means the file outgrew the limit while
  // being read.
  if (used > kMaxImageFileBytes) {
    return std::unexpected(path + " is larger than " + std::to_string(kMaxImageFileBytes) + " bytes");
  }
  // Cuts off the spare room, so the decoder gets exactly the bytes read, also when the file shrank
  // after fstat.
  bytes.resize(used);
  return bytes;
}

ipc::InvokeResponse from_path(App& app, const CommandCall& call) {
  auto path = argument<std::string>(call, "path");
  if (!path) {
    return ipc::invoke_error(path.error());
  }
  // A relative path would be resolved against the working directory of the process, which the page
  // has no say in.
  if (!fs::path(*path).is_absolute()) {
    return ipc::invoke_error(
        invalid_args(call, "path", "an existing file inside a folder that path|resolve_directory names"));
  }
  const std::vector<std::string> folders =
      nameable_directories(app.platform(), app.context().config.identifier);
  auto bytes = read_image_file(call, *path, folders);
  return bytes ? decode_and_keep(app, call, *bytes) : ipc::invoke_error(bytes.error());
}

// The one thread images are decoded on, one at a time in the order asked: a decoder's time (large images, or
// hostile ones) is never taken from the command workers that answer every other command and the app
// protocol. Stopped with the plugin, after the images already asked for.
class ImageDecoder {
 public:
  // False once stopped: nothing is started then.
  bool post(std::function<void()> task) {
    // The lock covers both the test and the post, so stop cannot take the pool away between them.
    const std::lock_guard lock(mutex_);
    if (!pool_) {
      return false;
    }
    pool_->post(std::move(task));
    return true;
  }

  void stop() {
    // Swapping leaves pool_ null, which later posts see as stopped. A second stop swaps null for
    // null and has nothing to join.
    std::unique_ptr<TaskPool> pool;
    {
      const std::lock_guard lock(mutex_);
      pool.swap(pool_);
    }
    // Joins here, outside the lock, so that a decode still running cannot hold up a post that will fail.
  }

 private:
  // Guards the pointer pool_, which is null once stop has run.
  std::mutex mutex_;
  std::unique_ptr<TaskPool> pool_ = std::make_unique<TaskPool>(1);
};

// A command computed on the decoder's thread.
CommandFunction on_decoder(std::shared_ptr<ImageDecoder> decoder,
                           std::function<ipc::InvokeResponse(App&, const CommandCall&)> compute) {
  return [decoder = std::move(decoder), compute = std::move(compute)](App& app, CommandCall call) {
    // std::function needs a callable that can be copied, and sharing the call gives that without
    // copying the call. It also leaves the call usable below when post refuses the task.
    auto shared = std::make_shared<CommandCall>(std::move(call));
    // Exactly one side responds: the task when it was accepted, the branch below when it was not.
    // The task refers to app, which must outlive the work already queued.
    if (!decoder->post([&app, compute, shared] { shared->respond(compute(app, *shared)); })) {
      shared->respond(ipc::invoke_error("the application is closing"));
    }
  };
}

// Holds the same decoder as the from_bytes and from_path commands, so stopping the plugin makes
// those two answer that the application is closing. The other commands do not use the decoder.
class ImagePlugin final : public CommandTablePlugin {
 public:
  ImagePlugin(std::map<std::string, CommandFunction, std::less<>> commands,
              std::shared_ptr<ImageDecoder> decoder)
      : CommandTablePlugin("image", std::move(commands)), decoder_(std::move(decoder)) {}
  void stop() override { decoder_->stop(); }

 private:
  std::shared_ptr<ImageDecoder> decoder_;
};

}  // namespace

std::expected<std::optional<RgbaImage>, std::string> optional_image_argument(App& app,
                                                                             const CommandCall& call,
                                                                             std::string_view key) {
  // The last argument makes the image optional: an absent one comes back as a null pointer instead
  // of an error.
  auto image = resource_argument<ImageResource>(app, call, key, "image", false);
  if (!image) {
    return std::unexpected(image.error());
  }
  // The pixels are copied out, so the caller's image stays valid after the page closes the
  // resource.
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
    // The JSON parser stores -1 as signed and 1.0 as floating point, so neither counts as
    // unsigned. 255 is accepted and 256 refused, and the first bad entry ends the conversion.
    if (!entry.is_number_unsigned() || entry.get<std::uint64_t>() > 255) {
      return std::unexpected("invalid value: " + entry.dump() + ", expected an integer from 0 to 255");
    }
    bytes.push_back(static_cast<std::uint8_t>(entry.get<std::uint64_t>()));
  }
  return bytes;
}

std::expected<RgbaImage, std::string> rgba_image(std::vector<std::uint8_t> rgba, std::int64_t width,
                                                 std::int64_t height) {
  // The sides are checked before the product is formed, so that enormous numbers from a page never
  // reach the multiplication.
  if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide ||
      width * height > kMaxImagePixels) {
    return std::unexpected("an image is 1 to " + std::to_string(kMaxImageSide) + " pixels a side and " +
                           std::to_string(kMaxImagePixels) + " pixels at most, not " + std::to_string(width) +
                           "x" + std::to_string(height));
  }
  // Four bytes for each pixel with no row padding: a 2x3 image needs exactly 24, and a longer
  // buffer is refused just like a shorter one.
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
  // A failure here leaves `real` empty. The next call overwrites `error`, but an empty path is
  // neither a file nor a folder, so the result is still false.
  const fs::path real = fs::canonical(file, error);
  const bool of_kind =
      kind == FileKind::kFile ? fs::is_regular_file(real, error) : fs::is_directory(real, error);
  return !error && of_kind && lies_inside(real, folders, kind);
}

bool lies_inside(const fs::path& real, std::span<const std::string> folders, FileKind kind) {
  return std::ranges::any_of(folders, [&real, kind](const std::string& folder) {
    std::error_code folder_error;
    const fs::path real_folder = fs::canonical(folder, folder_error);
    // A folder that does not exist or cannot be resolved contains nothing, and the search goes on
    // with the others.
    if (folder_error) {
      return false;
    }
    // Name by name, so that /data/app is not taken to hold /data/application/x.
    const auto [left, right] =
        std::mismatch(real_folder.begin(), real_folder.end(), real.begin(), real.end());
    // With folder /data/app and file /data/app/x.png, the folder's names run out first and right
    // stands at x.png, so it is inside. When both run out together the paths are equal, which
    // counts only for kFolder.
    return left == real_folder.end() && (right != real.end() || kind == FileKind::kFolder);
  });
}

std::unique_ptr<Plugin> make_image_plugin() {
  // Shared by the plugin, which stops it, and the two decoding commands, which post to it.
  auto decoder = std::make_shared<ImageDecoder>();
  return std::make_unique<ImagePlugin>(
      std::map<std::string, CommandFunction, std::less<>>{
          {"new", answer([](App& app, const CommandCall& call) {
             // Each argument is read only if the one before it was good, so height carries the
             // first error. A good height therefore proves that rgba and width hold values too.
             auto rgba = bytes_argument(call, "rgba");
             auto width = rgba ? argument<std::int64_t>(call, "width") : std::unexpected(rgba.error());
             auto height = width ? argument<std::int64_t>(call, "height") : std::unexpected(width.error());
             if (!height) {
               return ipc::invoke_error(height.error());
             }
             auto image = rgba_image(*std::move(rgba), *width, *height);
             return image ? keep(app, call, *std::move(image)) : ipc::invoke_error(image.error());
           })},
          {"from_bytes", on_decoder(decoder,
                                    [](App& app, const CommandCall& call) {
                                      // Converting the JSON array also happens on the decoder's
                                      // thread, as it takes time in proportion to the image's
                                      // size.
                                      auto bytes = bytes_argument(call, "bytes");
                                      return bytes ? decode_and_keep(app, call, *bytes)
                                                   : ipc::invoke_error(bytes.error());
                                    })},
          {"from_path", on_decoder(decoder, from_path)},
          {"rgba", answer([](App& app, const CommandCall& call) {
             // The pixels are answered as raw bytes, not as a JSON array. They carry no
             // dimensions, which the page gets from size.
             auto image = image_argument(app, call);
             return image ? ipc::InvokeResponse(ipc::InvokeOk{ipc::Bytes((*image)->image().pixels)})
                          : ipc::invoke_error(image.error());
           })},
          {"size", answer([](App& app, const CommandCall& call) {
             auto image = image_argument(app, call);
             return image ? ok({{"width", (*image)->image().width}, {"height", (*image)->image().height}})
                          : ipc::invoke_error(image.error());
           })},
      },
      decoder);
}

}  // namespace larkmoor
