// The image plugin's checks of what a page hands it: byte arrays, pixel counts, and the folders from_path
// may read, links included.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "plugins/core/image_plugin.hpp"

namespace larkmoor {
namespace {

namespace fs = std::filesystem;

// Both ends of the range are accepted, and an empty array is a value, not an error.
TEST(ImageArguments, ByteArraysHoldOnlyIntegersFrom0To255) {
  EXPECT_EQ(byte_array(nlohmann::json::parse("[0, 1, 255]")).value(), (std::vector<std::uint8_t>{0, 1, 255}));
  EXPECT_EQ(byte_array(nlohmann::json::array()).value(), std::vector<std::uint8_t>{});
  // Nothing is coerced: 1.5 is not truncated, true does not count as 1, and the string "1" is not
  // parsed. The last three texts are valid JSON but no arrays, so the container is checked as well
  // as its elements.
  for (const char* bad : {"[256]", "[-1]", "[1.5]", "[true]", "[\"1\"]", "[null]", "{}", "\"abc\"", "7"}) {
    EXPECT_FALSE(byte_array(nlohmann::json::parse(bad)).has_value()) << bad;
  }
  EXPECT_EQ(byte_array(nlohmann::json::parse("[1, 300]")).error(),
            "invalid value: 300, expected an integer from 0 to 255");
}

TEST(ImageArguments, PixelsMustFillTheSizeWithinTheLimits) {
  // A pixel takes four bytes: 2 x 1 x 4 = 8, so eight bytes fit and the seven tried below are one
  // short.
  const auto made = rgba_image(std::vector<std::uint8_t>(8, 7), 2, 1);
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(made->width, 2);
  EXPECT_EQ(made->height, 1);
  EXPECT_EQ(made->pixels, std::vector<std::uint8_t>(8, 7));
  EXPECT_EQ(rgba_image(std::vector<std::uint8_t>(7), 2, 1).error(), "rgba holds 7 bytes, a 2x1 image 8");
  // A zero side needs zero bytes, which the empty buffer would match, so the size itself must be
  // refused. The sides -1 and -4 multiply to a positive 4, so a check of the product alone would
  // miss them. 8192 x 4097 keeps both sides within 16384 but is one row past the pixel limit.
  const std::pair<std::int64_t, std::int64_t> refused[] = {
      {0, 1}, {1, 0}, {-1, -4}, {16385, 1}, {1, 16385}, {8192, 4097}, {std::int64_t{1} << 40, 1}};
  for (const auto& [width, height] : refused) {
    EXPECT_FALSE(rgba_image({}, width, height).has_value()) << width << "x" << height;
  }
  // The largest allowed: a full side, and the pixel limit exactly (its pixels are not made here).
  EXPECT_EQ(rgba_image({}, 16384, 1).error(), "rgba holds 0 bytes, a 16384x1 image 65536");
  // A complaint about the byte count shows that the size passed the limits: 8192 x 4096 is
  // 33554432 pixels, times 4 bytes is 134217728.
  EXPECT_EQ(rgba_image({}, 8192, 4096).error(), "rgba holds 0 bytes, a 8192x4096 image 134217728");
}

// Builds a real folder tree for each test, since links can be resolved only against what exists on
// disk.
class InsideFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at once out of each other's tree; remove_all
    // clears leftovers under the same name.
    root_ = fs::temp_directory_path() / ("larkmoor-image-test-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "data" / "sub");
    fs::create_directories(root_ / "database");
    fs::create_directories(root_ / "elsewhere");
    for (const fs::path& file :
         {root_ / "data" / "sub" / "a.png", root_ / "database" / "b.png", root_ / "elsewhere" / "c.png"}) {
      std::ofstream(file) << "x";
    }
    // The target comes first, the link second. One file link leads out of data, one leads into it,
    // and the folder link leads out.
    fs::create_symlink(root_ / "elsewhere" / "c.png", root_ / "data" / "link-out.png");
    fs::create_symlink(root_ / "data" / "sub" / "a.png", root_ / "elsewhere" / "link-in.png");
    fs::create_directory_symlink(root_ / "elsewhere", root_ / "data" / "folder-out");
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(InsideFolders, OnlyFilesWhoseRealPathLiesInAFolder) {
  // The second folder does not exist; it must neither match nor spoil the match with the first.
  const std::vector<std::string> folders = {(root_ / "data").string(), (root_ / "missing").string()};
  EXPECT_TRUE(inside_any(root_ / "data" / "sub" / "a.png", folders));
  EXPECT_TRUE(inside_any(root_ / "data" / "sub" / ".." / "sub" / "a.png", folders));
  EXPECT_TRUE(inside_any(root_ / "elsewhere" / "link-in.png", folders)) << "a link whose target is inside";
  // "data" is a plain string prefix of "database", so paths have to be compared by whole
  // components.
  EXPECT_FALSE(inside_any(root_ / "database" / "b.png", folders)) << "a name that starts like the folder";
  EXPECT_FALSE(inside_any(root_ / "data" / "link-out.png", folders)) << "a link out of the folder";
  EXPECT_FALSE(inside_any(root_ / "data" / "folder-out" / "c.png", folders)) << "through a linked folder";
  EXPECT_FALSE(inside_any(root_ / "data" / ".." / "elsewhere" / "c.png", folders));
  EXPECT_FALSE(inside_any(root_ / "data" / "sub", folders)) << "a folder is no file";
  EXPECT_FALSE(inside_any(root_ / "data", folders)) << "nor is the folder itself";
  EXPECT_FALSE(inside_any(root_ / "data" / "none.png", folders)) << "a missing file";
  EXPECT_FALSE(inside_any(root_ / "data" / "sub" / "a.png", {})) << "no folders at all";
}

// With kFolder the allowed folder counts as inside itself, unlike in the default mode, where a
// folder is refused.
TEST_F(InsideFolders, FoldersLikewiseWithTheNamedFolderItself) {
  const std::vector<std::string> folders = {(root_ / "data").string()};
  EXPECT_TRUE(inside_any(root_ / "data" / "sub", folders, FileKind::kFolder));
  EXPECT_TRUE(inside_any(root_ / "data", folders, FileKind::kFolder));
  EXPECT_FALSE(inside_any(root_ / "data" / "sub" / "a.png", folders, FileKind::kFolder))
      << "a file is no folder";
  EXPECT_FALSE(inside_any(root_ / "data" / "folder-out", folders, FileKind::kFolder)) << "a link out";
  EXPECT_FALSE(inside_any(root_ / "database", folders, FileKind::kFolder));
}

}  // namespace
}  // namespace larkmoor
