// The build-time generator: which inline scripts it hashes, the hash sources themselves, shared bodies
// and the generated table's string literals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/brotli_decompress.hpp"
#include "bundle.hpp"
#include "hash_source.hpp"
#include "inline_scripts.hpp"
#include "store_writer.hpp"

namespace larkmoor::assetgen {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// A browser hashes a script's text as it stands in the page and runs the script only if the policy
// lists that hash. A missed script would thus be blocked, and a text changed by one character
// would hash to something else. That is why entities stay undecoded and an empty script still
// yields an empty text.
TEST(InlineScriptTexts, FindsScriptElementsWithoutSrcExactlyAsStored) {
  struct Case {
    std::string_view name;
    std::string_view html;
    std::vector<std::string_view> texts;
  };
  // An end tag needs a blank, a slash or ">" after its name: "</ScRiPt >" closes the script, but
  // "</scriptx" is still script text. The same goes for start tags, so "<script-x>" opens no
  // script. Text inside comments, styles, titles, text areas and noscript is not markup to a
  // scripting browser, so a script tag there must add nothing.
  const Case cases[] = {
      {"classic, module and data block",
       "<script>a()</script><script type=module>b()</script>"
       "<script type=\"application/ld+json\">{\"x\": 1}</script>",
       {"a()", "b()", "{\"x\": 1}"}},
      {"white space and entities are kept",
       "<script>\n  if (a &lt; b) {}\n</script>",
       {"\n  if (a &lt; b) {}\n"}},
      {"empty script", "<script></script>", {""}},
      {"src attributes exclude, whatever their case or value",
       "<script src=/a.js></script><script SRC></script><script async "
       "src='/b.js'>ignored()</script><script>kept()</script>",
       {"kept()"}},
      {"tag and end tag names ignore case", "<SCRIPT>upper()</ScRiPt >", {"upper()"}},
      {"src inside another attribute's value is no src",
       "<script data-note=\"src=/x.js\">noted()</script>",
       {"noted()"}},
      {"an element name only starting with script is no script",
       "<scripts>no()</scripts><script-x>no()</script-x>",
       {}},
      {"markup inside a script ends only at its end tag",
       "<script>let s = '<b>'; // </scriptx\n</script>",
       {"let s = '<b>'; // </scriptx\n"}},
      {"comments hold no elements", "<!-- <script>no()</script> --><script>yes()</script>", {"yes()"}},
      {"raw text elements hold no elements",
       "<style>p::after { content: '<script>no()</script>' "
       "}</style><textarea><script>no()</script></textarea>"
       "<title><script>no()</script></title><noscript><script>no()</script></noscript><script>yes()</script>",
       {"yes()"}},
      {"attribute values hide markup",
       "<div title=\"<script>no()</script>\"></div><script>yes()</script>",
       {"yes()"}},
      {"an unclosed script runs to the end", "<script>unclosed()", {"unclosed()"}},
      {"nothing after plaintext is markup", "<plaintext><script>no()</script>", {}},
      {"the nonce token is part of the start tag only",
       "<style nonce=\"__SHELL_STYLE_NONCE__\">p {}</style><script "
       "nonce=\"__SHELL_SCRIPT_NONCE__\">n()</script>",
       {"n()"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inline_script_texts(c.html), c.texts) << c.name;
  }
}

// The single quotes belong to the result, as a policy writes hash sources in quotes. The bundle
// test below expects these same three digests, so a failure here explains one there.
TEST(Sha256HashSource, MatchesKnownDigests) {
  // Digests from `openssl dgst -sha256 -binary | base64`.
  EXPECT_EQ(sha256_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  EXPECT_EQ(sha256_hash_source("alert('Hello, world.');"),
            "'sha256-qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng='");
  EXPECT_EQ(sha256_hash_source("{\"@context\":\"https://schema.org\"}"),
            "'sha256-DL51w2wmhYXbtKRqik83+jshZR902R+BteCdIwEVWOE='");
}

TEST(HashBundle, ListsEveryScriptAssetAndEveryPageInKeyOrder) {
  // Just keys that end in ".js" go to the global list, so "/b/c.mjs" is left out while the empty
  // "/b/d.js" still gets the hash of no text. Pages are the ".html" keys; "/script.txt" holds a
  // script tag but is no page.
  const std::vector<BundleFile> files = {
      {"/a.js", "alert('Hello, world.');"},
      {"/b/c.mjs", "not a .js key"},
      {"/b/d.js", ""},
      {"/index.html",
       "<script src=\"/a.js\"></script><script>alert('Hello, world.');</script>"
       "<script type=\"application/ld+json\">{\"@context\":\"https://schema.org\"}</script>"},
      {"/plain.html", "<p>no scripts"},
      {"/script.txt", "<script>not a page</script>"},
  };
  const BundleHashes hashes = hash_bundle(files);
  EXPECT_THAT(hashes.global, ElementsAre("'sha256-qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng='",
                                         "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='"));
  ASSERT_THAT(hashes.pages, SizeIs(2));
  EXPECT_EQ(hashes.pages[0].key, "/index.html");
  // The page's external script adds nothing to its own list, since "/a.js" is already covered by
  // the global hashes.
  EXPECT_THAT(hashes.pages[0].hashes, ElementsAre("'sha256-qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng='",
                                                  "'sha256-DL51w2wmhYXbtKRqik83+jshZR902R+BteCdIwEVWOE='"));
  // A page without inline scripts keeps its entry, with an empty list.
  EXPECT_EQ(hashes.pages[1].key, "/plain.html");
  EXPECT_THAT(hashes.pages[1].hashes, IsEmpty());
}

// The parser turns CR LF and lone CR into LF before the engine hashes a script; a stored CR must not change
// the hash.
TEST(HashBundle, InlineScriptsAreHashedWithTheLineEndingsTheParserGives) {
  // CR LF has to count as one line end: turning each of its two characters into LF would give four
  // line ends between the calls in the second page instead of two. The first page checks that two
  // lone CRs remain two line ends.
  const std::vector<BundleFile> files = {{"/cr.html", "<script>\ra();\r\rb();</script>"},
                                         {"/crlf.html", "<script>\r\na();\r\n\r\nb();</script>"},
                                         {"/lf.html", "<script>\na();\n\nb();</script>"}};
  const BundleHashes hashes = hash_bundle(files);
  ASSERT_THAT(hashes.pages, SizeIs(3));
  EXPECT_EQ(hashes.pages[0].hashes, hashes.pages[2].hashes);
  EXPECT_EQ(hashes.pages[1].hashes, hashes.pages[2].hashes);
  // Ties the common value to the hash of the text itself; the two comparisons above would also
  // hold if all three pages were hashed wrongly in the same way.
  EXPECT_EQ(hashes.pages[2].hashes, std::vector<std::string>{sha256_hash_source("\na();\n\nb();")});
}

TEST(PackBundle, IdenticalFilesShareOneBodyAndEveryBodyDecompressesToItsFile) {
  const std::vector<BundleFile> files = {
      {"/index.html", "<p>entry</p>"}, {"/larkmoor.html", "<p>entry</p>"},
      {"/other.html", "<p>other</p>"}, {"/empty.txt", ""},
      {"/empty-too.txt", ""},
  };
  const auto packed = pack_bundle(files);
  ASSERT_TRUE(packed.has_value());
  // Five files but three different contents: the entry page, the other page and the empty file.
  EXPECT_EQ(packed->bodies, 3U);
  ASSERT_THAT(packed->assets, SizeIs(files.size()));
  EXPECT_EQ(packed->assets[0].offset, packed->assets[1].offset);
  EXPECT_EQ(packed->assets[3].offset, packed->assets[4].offset);
  EXPECT_NE(packed->assets[0].offset, packed->assets[2].offset);
  for (std::size_t index = 0; index < files.size(); ++index) {
    // Offset and length locate the compressed body in the blob, while size is the length after
    // decompression. Assets stay in the order of the files, one for each, even where they share a
    // body.
    const PackedAsset& asset = packed->assets[index];
    EXPECT_EQ(asset.key, files[index].key);
    const auto body = std::span(packed->blob).subspan(asset.offset, asset.length);
    EXPECT_EQ(brotli_decompress(body, asset.size), files[index].bytes) << asset.key;
  }
}

TEST(CppStringLiteral, EscapesEverythingButPrintableAsciiAndQuestionMarks) {
  struct Case {
    std::string text;
    std::string_view literal;
  };
  // Bytes are escaped with three octal digits because an octal escape ends after three at most:
  // "\2511" is the byte 251 followed by the digit 1, where a hexadecimal escape would swallow the
  // 1. The input is split before its "1" for that same reason. Question marks are escaped so that
  // no trigraph can form, and the text that starts with a zero byte needs its length given.
  const Case cases[] = {
      {"/documents/Harbour Freight case study.pdf", "\"/documents/Harbour Freight case study.pdf\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"caf\xC3\xA9"
       "1",
       "\"caf\\303\\2511\""},
      {std::string("\0\n\x7F", 3), "\"\\000\\012\\177\""},
      {"/search?q=?\?=", "\"/search\\077q=\\077\\077=\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cpp_string_literal(c.text), c.literal);
  }
}

TEST(IsIdentifier, AcceptsOnlyNamesThatCanNameAFunctionAndASymbol) {
  // Plain ASCII letters, digits and underscores pass, with no digit in front. Accented letters
  // fail too, although some compilers would take them.
  for (std::string_view name : {"embedded_asset_table", "_probe", "table2", "T"}) {
    EXPECT_TRUE(is_identifier(name)) << name;
  }
  for (std::string_view name : {"", "2table", "asset-table", "a.b", "a b", "tab\xC3\xA9", "x;y"}) {
    EXPECT_FALSE(is_identifier(name)) << name;
  }
}

TEST(ReadBundle, KeysAreSlashSeparatedPathsBelowTheDirectoryInByteOrder) {
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "assetgen_read_bundle";
  // A directory left by an interrupted run would add its files to the keys, so it is cleared
  // first.
  std::filesystem::remove_all(dir);
  // Written in an order that is not the sorted one. Byte order puts capitals before small letters,
  // so "/B.txt" comes first, ahead of "/a/z/deep.js".
  const std::vector<std::pair<std::string, std::string>> written = {
      {"index.html", "<p>"}, {"b/Case Study.pdf", "%PDF"}, {"a/z/deep.js", "1;"}, {"B.txt", ""}};
  for (const auto& [path, bytes] : written) {
    std::filesystem::create_directories((dir / path).parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before read_bundle() opens it.
    std::ofstream(dir / path, std::ios::binary) << bytes;
  }
  const auto files = read_bundle(dir);
  ASSERT_TRUE(files.has_value()) << files.error().message;
  std::vector<std::string> keys;
  for (const BundleFile& file : *files) {
    keys.push_back(file.key);
  }
  EXPECT_THAT(keys, ElementsAre("/B.txt", "/a/z/deep.js", "/b/Case Study.pdf", "/index.html"));
  EXPECT_EQ((*files)[2].bytes, "%PDF");
  std::filesystem::remove_all(dir);
  // A missing directory has to be an error; an empty bundle in its place would let a wrong path go
  // unnoticed.
  EXPECT_FALSE(read_bundle(dir).has_value());
}

}  // namespace
}  // namespace larkmoor::assetgen
