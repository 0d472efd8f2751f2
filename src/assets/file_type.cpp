/*
 * Names a body's media type by asking a fixed sequence of tests, from the EPUB check through the
 * signature table to the structural detectors and finally markup; the first answer ends the
 * search. The tests share no state and check lengths before reading, so a short or empty body
 * simply matches nothing. The types returned are views of string literals and stay valid after the
 * body is gone.
 */
#include "assets/file_type.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace larkmoor {
namespace {

using namespace std::string_view_literals;

// Magic numbers: `magic` at `offset` names `type`. The first match wins, so a more specific signature
// comes before a shorter one it would otherwise be mistaken for.
struct Signature {
  // Counted from the start of the body; tar is the one entry whose mark lies further in, at 257.
  std::size_t offset;
  std::string_view magic;
  std::string_view type;
};

// The sv suffix keeps embedded NUL bytes: "\0\0\1\0"sv has length 4, while the plain literal would
// become an empty view that matches every body. Some literals are split in two because a hex
// escape takes in all hex digits that follow, as the 7 after \xFD or the E after \x7F would be.
constexpr std::array kSignatures = {
    // images
    Signature{0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
    Signature{0, "\xFF\xD8\xFF"sv, "image/jpeg"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{0, "II*\0"sv, "image/tiff"},
    Signature{0, "MM\0*"sv, "image/tiff"},
    Signature{0, "\0\0\1\0"sv, "image/vnd.microsoft.icon"},
    Signature{0, "\xFF\x0A"sv, "image/jxl"},
    Signature{0, "\0\0\0\x0CJXL \r\n\x87\n"sv, "image/jxl"},
    Signature{0, "\0\0\0\x0CjP  \r\n\x87\n"sv, "image/jp2"},
    Signature{0, "8BPS"sv, "image/vnd.adobe.photoshop"},
    // audio
    Signature{0, "ID3"sv, "audio/mpeg"},
    Signature{0, "\xFF\xFB"sv, "audio/mpeg"},
    Signature{0, "\xFF\xFA"sv, "audio/mpeg"},
    Signature{0, "\xFF\xF3"sv, "audio/mpeg"},
    Signature{0, "\xFF\xF2"sv, "audio/mpeg"},
    Signature{0, "\xFF\xF1"sv, "audio/aac"},
    Signature{0, "\xFF\xF9"sv, "audio/aac"},
    Signature{0, "fLaC"sv, "audio/flac"},
    Signature{0, "OggS"sv, "audio/ogg"},
    Signature{0, "MThd"sv, "audio/midi"},
    Signature{0, "#!AMR"sv, "audio/amr"},
    // video
    Signature{0, "FLV\x01"sv, "video/x-flv"},
    Signature{0, "\0\0\1\xBA"sv, "video/mpeg"},
    Signature{0, "\0\0\1\xB3"sv, "video/mpeg"},
    Signature{0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11"sv, "video/x-ms-asf"},
    // fonts
    Signature{0, "wOFF"sv, "font/woff"},
    Signature{0, "wOF2"sv, "font/woff2"},
    Signature{0, "\0\1\0\0\0"sv, "font/ttf"},
    Signature{0, "OTTO"sv, "font/otf"},
    Signature{0, "ttcf"sv, "font/collection"},
    // archives
    Signature{0, "PK\3\4"sv, "application/zip"},
    Signature{0, "PK\5\6"sv, "application/zip"},
    Signature{0, "PK\7\x08"sv, "application/zip"},
    Signature{0, "\x1F\x8B\x08"sv, "application/gzip"},
    Signature{0, "BZh"sv, "application/x-bzip2"},
    Signature{0,
              "\xFD"
              "7zXZ\0"sv,
              "application/x-xz"},
    Signature{0, "7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"},
    Signature{0, "Rar!\x1A\x07"sv, "application/vnd.rar"},
    Signature{0, "\x28\xB5\x2F\xFD"sv, "application/zstd"},
    Signature{257, "ustar"sv, "application/x-tar"},
    Signature{0, "\0asm"sv, "application/wasm"},
    Signature{0,
              "\x7F"
              "ELF"sv,
              "application/x-executable"},
    // documents
    Signature{0, "%PDF-"sv, "application/pdf"},
    Signature{0, "%!PS-Adobe-"sv, "application/postscript"},
    Signature{0, "{\\rtf"sv, "application/rtf"},
    Signature{0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, "application/x-ole-storage"},
    Signature{0, "SQLite format 3\0"sv, "application/vnd.sqlite3"},
};

// Chunked containers: a four-byte kind at offset 8 tells what a RIFF or FORM file holds.
struct ContainerKind {
  std::string_view container;
  // Exactly four bytes, padded with a blank where the name is shorter, as in "AVI ".
  std::string_view kind;
  std::string_view type;
};
constexpr std::array kContainerKinds = {
    ContainerKind{"RIFF", "WEBP", "image/webp"},      ContainerKind{"RIFF", "WAVE", "audio/wav"},
    ContainerKind{"RIFF", "AVI ", "video/x-msvideo"}, ContainerKind{"FORM", "AIFF", "audio/aiff"},
    ContainerKind{"FORM", "AIFC", "audio/aiff"},
};

// ISO base media files: "ftyp" at offset 4, then the major brand.
struct Brand {
  // Compared as four whole bytes, so the padding blanks in entries such as "qt  " are part of the
  // brand.
  std::string_view brand;
  std::string_view type;
};
constexpr std::array kBrands = {
    Brand{"avif", "image/avif"},      Brand{"avis", "image/avif"},  Brand{"heic", "image/heic"},
    Brand{"heix", "image/heic"},      Brand{"mif1", "image/heif"},  Brand{"msf1", "image/heif"},
    Brand{"M4A ", "audio/mp4"},       Brand{"M4B ", "audio/mp4"},   Brand{"M4V ", "video/x-m4v"},
    Brand{"qt  ", "video/quicktime"}, Brand{"3gp4", "video/3gpp"},  Brand{"3gp5", "video/3gpp"},
    Brand{"3gp6", "video/3gpp"},      Brand{"3g2a", "video/3gpp2"},
};

// https://mimesniff.spec.whatwg.org/#rules-for-identifying-an-unknown-mime-type: these openings, matched
// ASCII case-insensitively after leading white space and followed by a blank or ">", mean HTML.
constexpr std::array kHtmlOpenings = {
    "<!DOCTYPE HTML"sv, "<HTML"sv, "<HEAD"sv,  "<SCRIPT"sv, "<IFRAME"sv, "<H1"sv,   "<DIV"sv, "<FONT"sv,
    "<TABLE"sv,         "<A"sv,    "<STYLE"sv, "<TITLE"sv,  "<B"sv,      "<BODY"sv, "<BR"sv,  "<P"sv,
    "<!--"sv,
};

// The size test comes first because substr throws when the offset lies past the end: a 100-byte
// body asked for "ustar" at 257 is just a mismatch. A magic cut off by the end of the body does
// not match either.
bool has_at(std::string_view body, std::size_t offset, std::string_view magic) {
  return body.size() >= offset && body.substr(offset).starts_with(magic);
}

// Maps only a to z and ignores the locale, so bytes above 127 pass through unchanged.
char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

// Only the text is folded, so the pattern must already be in upper case; a lower-case letter in it
// could never match.
bool starts_with_ignoring_case(std::string_view text, std::string_view upper_pattern) {
  if (text.size() < upper_pattern.size()) {
    return false;
  }
  for (std::size_t index = 0; index < upper_pattern.size(); ++index) {
    if (ascii_upper(text[index]) != upper_pattern[index]) {
      return false;
    }
  }
  return true;
}

// An EPUB is a ZIP archive whose first member is the uncompressed file "mimetype" naming it.
std::optional<std::string_view> epub_type(std::string_view body) {
  // A ZIP local header has 30 fixed bytes, then the member's name and its data. Name and content
  // are adjacent only when there is no extra field between them; otherwise the body is typed as a
  // plain ZIP.
  if (has_at(body, 0, "PK\3\4") && has_at(body, 30, "mimetypeapplication/epub+zip")) {
    return "application/epub+zip";
  }
  return std::nullopt;
}

// Bytes 4 to 7 hold the chunk length and are skipped. A container with an unlisted kind yields
// nothing here, and the later detectors still get their turn.
std::optional<std::string_view> container_type(std::string_view body) {
  for (const ContainerKind& entry : kContainerKinds) {
    if (has_at(body, 0, entry.container) && has_at(body, 8, entry.kind)) {
      return entry.type;
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> iso_media_type(std::string_view body) {
  // Bytes 0 to 3 are the box size. Finding "ftyp" proves only 8 bytes, so 12 are demanded to make
  // sure that the brand is complete.
  if (!has_at(body, 4, "ftyp") || body.size() < 12) {
    return std::nullopt;
  }
  const std::string_view brand = body.substr(8, 4);
  for (const Brand& entry : kBrands) {
    if (brand == entry.brand) {
      return entry.type;
    }
  }
  // Every other brand (isom, mp41, mp42, avc1, dash, ...) is an MPEG-4 movie.
  return "video/mp4";
}

// WebM and Matroska share the same four opening bytes, so only the document type tells them apart;
// without "webm" near the start the answer is Matroska.
std::optional<std::string_view> matroska_type(std::string_view body) {
  if (!has_at(body, 0, "\x1A\x45\xDF\xA3")) {
    return std::nullopt;
  }
  // The EBML header names the document type within its first few dozen bytes.
  return body.substr(0, 64).find("webm") != std::string_view::npos ? "video/webm" : "video/x-matroska";
}

// A "BM" opening alone is too common in text to mean a bitmap; the header's file size must match too.
std::optional<std::string_view> bitmap_type(std::string_view body) {
  // 14 bytes is the length of the bitmap file header, so the size field read below lies within the
  // body.
  if (!has_at(body, 0, "BM") || body.size() < 14) {
    return std::nullopt;
  }
  // The size is little-endian in bytes 2 to 5, so reading runs backwards from the highest byte: 36
  // 00 0C 00 becomes 0x000C0036, or 786486. The cast to an unsigned byte keeps values above 127
  // from being sign-extended over the bits already gathered.
  std::uint32_t declared = 0;
  for (std::size_t index = 5; index >= 2; --index) {
    declared = (declared << 8) | static_cast<std::uint8_t>(body[index]);
  }
  return declared == body.size() ? std::optional<std::string_view>("image/bmp") : std::nullopt;
}

std::optional<std::string_view> markup_type(std::string_view body) {
  // A UTF-8 byte order mark is not white space to the search below, so it has to be removed first
  // or no opening would match.
  if (body.starts_with("\xEF\xBB\xBF")) {
    body.remove_prefix(3);
  }
  const auto first = body.find_first_not_of("\t\n\f\r "sv);
  // Reached by an empty body and by one that holds nothing but white space.
  if (first == std::string_view::npos) {
    return std::nullopt;
  }
  body.remove_prefix(first);
  for (std::string_view opening : kHtmlOpenings) {
    // The strict size comparison guards the read of the byte after the opening, so a body that
    // ends right there is no match. That byte keeps short openings from matching longer names:
    // "<article>" begins with "<A" but goes on with "r", and "<body>" fails "<B" before it matches
    // "<BODY".
    if (starts_with_ignoring_case(body, opening) && body.size() > opening.size() &&
        (body[opening.size()] == ' ' || body[opening.size()] == '>')) {
      return "text/html";
    }
  }
  // Compared with case, and only after the HTML openings; a page that starts with an XML
  // declaration is therefore typed as XML even if HTML follows.
  if (body.starts_with("<?xml")) {
    return "text/xml";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> detect_file_type(std::string_view body) {
  // Has to run before the table, where the same "PK\3\4" opening would already answer
  // application/zip.
  if (auto type = epub_type(body)) {
    return type;
  }
  for (const Signature& signature : kSignatures) {
    if (has_at(body, signature.offset, signature.magic)) {
      return signature.type;
    }
  }
  // The list deduces a single function pointer type, so a detector added here needs the same
  // signature as the others.
  for (auto detector : {container_type, iso_media_type, matroska_type, bitmap_type, markup_type}) {
    if (auto type = detector(body)) {
      return type;
    }
  }
  return std::nullopt;
}

}  // namespace larkmoor
