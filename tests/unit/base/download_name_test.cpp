#include "base/download_name.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/utf8.hpp"

namespace larkmoor {
namespace {

std::string repeat(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) {
    text += piece;
  }
  return text;
}

struct NameCase {
  std::string suggested;
  std::string safe;
};

TEST(SafeDownloadName, MakesHostileNamesPlain) {
  const std::vector<NameCase> cases = {
      {"report.pdf", "report.pdf"},
      {"résumé final.pdf", "résumé final.pdf"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"a/b\\c", "c"},
      {"C:\\Users\\me\\evil.exe", "evil.exe"},
      {"dir/", "download"},
      {".hidden", "hidden"},
      {". .hidden", "hidden"},
      {"..", "download"},
      {".", "download"},
      {"......", "download"},
      {"", "download"},
      {"   ", "download"},
      {"  spaced name.txt \t ", "spaced name.txt"},
      {"\x1b[31mred", "[31mred"},
      {"a\nb\rc\td.txt", "abcd.txt"},
      {std::string("a\0b.txt", 7), "ab.txt"},
      {"del\x7f.txt", "del.txt"},
      {"next\xc2\x85line.txt", "nextline.txt"},                  // U+0085, a C1 control
      {"bad\xff.txt", "bad\xef\xbf\xbd.txt"},                    // invalid UTF-8 becomes U+FFFD
      {"cut\xe2\x82", "cut\xef\xbf\xbd"},                        // a truncated sequence too
      {"invoice\xe2\x80\xaeu\xe2\x80\xac.exe", "invoiceu.exe"},  // RLO and PDF removed
      {"\xe2\x80\x8f.hidden", "hidden"},                         // RLM before the dot is no disguise
      {"\xc2\xa0nbsp.txt\xc2\xa0", "nbsp.txt"},
      {"\x01\x02\x03", "download"},
  };
  for (const auto& [suggested, safe] : cases) {
    EXPECT_EQ(safe_download_name(suggested), safe) << "suggested: " << suggested;
  }
}

// Whatever comes in, what comes out is one visible file name the file system takes.
TEST(SafeDownloadName, AlwaysGivesOnePlainValidName) {
  std::vector<std::string> hostile = {"../../.bashrc",
                                      "a/b\\c",
                                      ".hidden",
                                      "\x1b[31mred",
                                      "...",
                                      "\xff\xfe\xfd",
                                      std::string(3, '\0'),
                                      repeat("a", 1000),
                                      repeat("\xe2\x82\xac", 400) + ".txt",
                                      repeat("/", 50),
                                      repeat(".", 300),
                                      repeat("\xf0\x9f\x98\x80", 100),
                                      "x." + repeat("y", 300),
                                      repeat("\x80", 500)};
  for (int byte = 0; byte < 256; ++byte) {
    hostile.push_back(std::string(1, static_cast<char>(byte)) + "name");
  }
  for (const std::string& suggested : hostile) {
    for (const unsigned number : {0U, 1U, 42U, kMaxDownloadNumber}) {
      const std::string name = numbered_download_name(safe_download_name(suggested), number);
      EXPECT_FALSE(name.empty()) << suggested;
      EXPECT_LE(name.size(), kMaxDownloadNameBytes) << suggested;
      EXPECT_TRUE(is_valid_utf8(name)) << suggested;
      EXPECT_EQ(name.find_first_of(std::string("/\\\0", 3)), std::string::npos) << suggested;
      EXPECT_NE(name.front(), '.') << suggested;
      EXPECT_NE(name.front(), ' ') << suggested;
    }
  }
}

struct LongCase {
  std::string suggested;
  std::string safe;
};

TEST(SafeDownloadName, ShortensLongNamesInTheStem) {
  const std::vector<LongCase> cases = {
      {repeat("a", 300) + ".pdf", repeat("a", 251) + ".pdf"},
      {repeat("a", 300), repeat("a", 255)},
      {repeat("a", 255), repeat("a", 255)},
      {repeat("a", 300) + ".tar.gz", repeat("a", 248) + ".tar.gz"},
      // Two-byte "é": 251 bytes of room take 125 of them, never half of one.
      {repeat("\xc3\xa9", 200) + ".txt", repeat("\xc3\xa9", 125) + ".txt"},
      // Three-byte "€": 83 fit in 251.
      {repeat("\xe2\x82\xac", 100) + ".txt", repeat("\xe2\x82\xac", 83) + ".txt"},
      // Four-byte emoji: 63 fit in 255 without an extension.
      {repeat("\xf0\x9f\x98\x80", 100), repeat("\xf0\x9f\x98\x80", 63)},
      // A cut that ends on a space does not leave it before the extension.
      {repeat("a", 250) + " " + repeat("b", 50) + ".pdf", repeat("a", 250) + ".pdf"},
      // Too long to be an extension: cut like any stem.
      {"a." + repeat("b", 300), "a." + repeat("b", 253)},
  };
  for (const auto& [suggested, safe] : cases) {
    EXPECT_EQ(safe_download_name(suggested), safe) << "suggested: " << suggested.substr(0, 40);
  }
}

struct ExtensionCase {
  std::string name;
  std::size_t start;
};

TEST(DownloadExtension, FindsTheExtensionToKeep) {
  const std::vector<ExtensionCase> cases = {
      {"report.pdf", 6},
      {"archive.tar.gz", 7},
      {"ARCHIVE.TAR.XZ", 7},
      {"backup.tar.zst", 6},
      {"x.tgz", 1},
      {"notes.txt.gz", 9},
      {"tar.gz", 3},
      {"a.b.c", 3},
      {"README", 6},
      {"v1.2 notes", 10},
      {"file.", 5},
      {"a.tar", 1},
      {"a." + repeat("b", 16), 1},
      {"a." + repeat("b", 17), 19},
  };
  for (const auto& [name, start] : cases) {
    EXPECT_EQ(download_extension_start(name), start) << name;
  }
}

struct NumberCase {
  std::string name;
  unsigned number;
  std::string numbered;
};

TEST(NumberedDownloadName, NumbersBeforeTheExtension) {
  const std::vector<NumberCase> cases = {
      {"report.pdf", 0, "report.pdf"},
      {"report.pdf", 1, "report (1).pdf"},
      {"archive.tar.gz", 2, "archive (2).tar.gz"},
      {"README", 3, "README (3)"},
      {"download", 1, "download (1)"},
      {"report (1).pdf", 1, "report (1) (1).pdf"},
      {"v1.2 notes", 4, "v1.2 notes (4)"},
      {repeat("a", 251) + ".pdf", 12, repeat("a", 246) + " (12).pdf"},
      {repeat("\xc3\xa9", 125) + ".txt", 7, repeat("\xc3\xa9", 123) + " (7).txt"},
  };
  for (const auto& [name, number, numbered] : cases) {
    EXPECT_EQ(numbered_download_name(name, number), numbered) << name << " #" << number;
  }
}

TEST(ClaimDownloadName, TakesTheFirstFreeName) {
  const std::set<std::string> taken = {"report.pdf", "report (1).pdf", "report (3).pdf"};
  std::vector<std::string> asked;
  const auto claimed = claim_download_name("report.pdf", [&](const std::string& name) -> Result<bool> {
    asked.push_back(name);
    return !taken.contains(name);
  });
  ASSERT_TRUE(claimed.has_value()) << claimed.error().message;
  EXPECT_EQ(*claimed, "report (2).pdf");
  EXPECT_EQ(asked, (std::vector<std::string>{"report.pdf", "report (1).pdf", "report (2).pdf"}));
}

TEST(ClaimDownloadName, StopsAtTheClaimsError) {
  int asked = 0;
  const auto claimed = claim_download_name("report.pdf", [&](const std::string&) -> Result<bool> {
    ++asked;
    return fail(ErrorCode::kPermissionDenied, "read-only folder");
  });
  ASSERT_FALSE(claimed.has_value());
  EXPECT_EQ(claimed.error().code, ErrorCode::kPermissionDenied);
  EXPECT_EQ(claimed.error().message, "read-only folder");
  EXPECT_EQ(asked, 1);
}

TEST(ClaimDownloadName, GivesUpWhenEveryNameIsTaken) {
  unsigned asked = 0;
  const auto claimed = claim_download_name("report.pdf", [&](const std::string&) -> Result<bool> {
    ++asked;
    return false;
  });
  ASSERT_FALSE(claimed.has_value());
  EXPECT_EQ(claimed.error().code, ErrorCode::kUnavailable);
  EXPECT_EQ(asked, kMaxDownloadNumber + 1);
}

}  // namespace
}  // namespace larkmoor
