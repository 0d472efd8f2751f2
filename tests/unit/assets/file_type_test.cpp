#include "assets/file_type.hpp"

#include <gtest/gtest.h>

#include <string>

#include "assets/mime_type.hpp"

namespace larkmoor {
namespace {

using namespace std::string_literals;

std::string with_at(std::size_t offset, const std::string& magic, std::size_t size) {
  std::string body(size, '\0');
  body.replace(offset, magic.size(), magic);
  return body;
}

std::string bitmap(std::uint32_t declared_size, std::size_t real_size) {
  std::string body(real_size, '\0');
  body[0] = 'B';
  body[1] = 'M';
  for (std::size_t index = 0; index < 4; ++index) {
    body[2 + index] = static_cast<char>((declared_size >> (8 * index)) & 0xFF);
  }
  return body;
}

TEST(DetectFileType, NamesTypesByTheirLeadingBytes) {
  struct Case {
    std::string body;
    std::string_view type;
  };
  const Case cases[] = {
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, "image/png"},
      {"\xFF\xD8\xFF\xE0\0\x10JFIF"s, "image/jpeg"},
      {"GIF89a\x01\0\x01\0"s, "image/gif"},
      {"GIF87a"s, "image/gif"},
      {"RIFF\x24\0\0\0WEBPVP8 "s, "image/webp"},
      {"II*\0\x08\0\0\0"s, "image/tiff"},
      {"\0\0\1\0\1\0\x10\x10"s, "image/vnd.microsoft.icon"},
      {"\0\0\0\x1C"
       "ftypavif"s,
       "image/avif"},
      {"\0\0\0\x18"
       "ftypheic"s,
       "image/heic"},
      {bitmap(30, 30), "image/bmp"},
      {"ID3\x04\0\0"s, "audio/mpeg"},
      {"\xFF\xFB\x90\x64"s, "audio/mpeg"},
      {"fLaC\0\0\0\x22"s, "audio/flac"},
      {"OggS\0\x02"s, "audio/ogg"},
      {"RIFF\x24\0\0\0WAVEfmt "s, "audio/wav"},
      {"FORM\0\0\0\x20"
       "AIFFCOMM"s,
       "audio/aiff"},
      {"MThd\0\0\0\x06"s, "audio/midi"},
      {"\0\0\0\x20"
       "ftypM4A "s,
       "audio/mp4"},
      {"\0\0\0\x20"
       "ftypisom"s,
       "video/mp4"},
      {"\0\0\0\x18"
       "ftypmp42"s,
       "video/mp4"},
      {"\0\0\0\x14"
       "ftypqt  "s,
       "video/quicktime"},
      {"\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm"s, "video/webm"},
      {"\x1A\x45\xDF\xA3\xA3\x42\x86\x81\x01\x42\x82\x88matroska"s, "video/x-matroska"},
      {"RIFF\x24\0\0\0AVI LIST"s, "video/x-msvideo"},
      {"FLV\x01\x05"s, "video/x-flv"},
      {"wOFF\0\1\0\0"s, "font/woff"},
      {"wOF2\0\1\0\0"s, "font/woff2"},
      {"\0\1\0\0\0\x0F\0\x80"s, "font/ttf"},
      {"OTTO\0\x0B"s, "font/otf"},
      {"PK\3\4\x14\0\0\0"s, "application/zip"},
      {"PK\3\4\x0A\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x08\0\0\0mimetypeapplication/epub+zip"s,
       "application/epub+zip"},
      {"\x1F\x8B\x08\0"s, "application/gzip"},
      {"BZh91AY&SY"s, "application/x-bzip2"},
      {"\xFD"
       "7zXZ\0\0"s,
       "application/x-xz"},
      {"7z\xBC\xAF\x27\x1C\0\x04"s, "application/x-7z-compressed"},
      {"Rar!\x1A\x07\x01\0"s, "application/vnd.rar"},
      {"\x28\xB5\x2F\xFD\x04\0"s, "application/zstd"},
      {with_at(257,
               "ustar\0"
               "00"s,
               512),
       "application/x-tar"},
      {"\0asm\1\0\0\0"s, "application/wasm"},
      {"%PDF-1.4\n"s, "application/pdf"},
      {"%!PS-Adobe-3.0\n"s, "application/postscript"},
      {"{\\rtf1\\ansi"s, "application/rtf"},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0"s, "application/x-ole-storage"},
      {"SQLite format 3\0"s, "application/vnd.sqlite3"},
      {"<!DOCTYPE html><html>"s, "text/html"},
      {"<!doctype HTML>"s, "text/html"},
      {"\xEF\xBB\xBF \t\r\n<html lang=\"en\">"s, "text/html"},
      {"<HEAD>"s, "text/html"},
      {"<script>alert(1)</script>"s, "text/html"},
      {"<p>text"s, "text/html"},
      {"<!-- comment -->"s, "text/html"},
      {"<b>bold</b>"s, "text/html"},
      {"<?xml version=\"1.0\"?><urlset/>"s, "text/xml"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detect_file_type(c.body), c.type) << "body starting " << c.body.substr(0, 12);
  }
}

TEST(DetectFileType, LeavesTextAndPartialSignaturesUnnamed) {
  const std::string unnamed[] = {
      ""s,
      "User-agent: *\nDisallow: /app/\n"s,
      "{\"name\": \"Larkmoor\"}"s,
      "export function start() {}\n"s,
      "body { margin: 0; }"s,
      "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"s,
      "<p"s,
      "<paragraph>"s,
      "<htmlx>"s,
      "  <?XML version=\"1.0\"?>"s,
      "BMW owners club\n"s,
      bitmap(31, 30),
      "\x89PNG\r\n"s,
      "\xFF\xD8"s,
      "RIFF\x24\0\0\0XXXX"s,
      "PK\3"s,
      with_at(256, "ustar"s, 300),
  };
  for (const std::string& body : unnamed) {
    EXPECT_EQ(detect_file_type(body), std::nullopt) << "body starting " << body.substr(0, 12);
  }
}

TEST(MimeTypeFor, DetectorFirstThenTheExtensionAndNeverTheDetectorForSvg) {
  struct Case {
    std::string_view path;
    std::string body;
    std::string_view type;
  };
  const Case cases[] = {
      {"logo.svg", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml"},
      {"icon.svg", "\x89PNG\r\n\x1a\n", "image/svg+xml"},
      {"sitemap.xml", "<?xml version=\"1.0\"?><urlset/>", "text/xml"},
      {"robots.txt", "User-agent: *\n", "text/plain"},
      {"styles/main.css", "body {}", "text/css"},
      {"theme.less", "@a: 1;", "text/css"},
      {"app.js", "export {};", "text/javascript"},
      {"app.mjs", "export {};", "text/javascript"},
      {"data.json", "{}", "application/json"},
      {"data.jsonld", "{}", "application/ld+json"},
      {"table.csv", "a,b", "text/csv"},
      {"favicon.ico", "not an icon", "image/vnd.microsoft.icon"},
      {"clip.mp4", "", "video/mp4"},
      {"blob.bin", "", "application/octet-stream"},
      {"letter.rtf", "plain", "application/rtf"},
      {"page.html", "just text", "text/html"},
      {"site.webmanifest", "{\"name\": \"x\"}", "text/html"},
      {"README", "plain words", "text/html"},
      {"APP.JS", "export {};", "text/html"},
      {"v1.2/notes", "plain words", "text/html"},
      // a body the detector names wins over the extension
      {"photo.txt", "\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"unknown.css", "<!doctype html><p>entry", "text/html"},
      {"report.pdf", "%PDF-1.7", "application/pdf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mime_type_for(c.path, c.body), c.type) << c.path;
  }
}

}  // namespace
}  // namespace larkmoor
