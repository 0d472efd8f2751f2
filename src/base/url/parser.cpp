// The basic URL parser (https://url.spec.whatwg.org/#concept-basic-url-parser), kept as one state machine
// in one switch because the Standard is written that way. The url and state override arguments are not
// supported (they exist for the setters of the URL API), so the steps that only apply to them are left
// out; the encoding is always UTF-8.

#include <cassert>
#include <string>
#include <utility>

#include "base/url/host.hpp"
#include "base/url/percent_encoding.hpp"
#include "base/url/unicode.hpp"
#include "base/url/url.hpp"

namespace larkmoor::url {
namespace {

constexpr char32_t kEof = 0xFFFFFFFF;

enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// https://url.spec.whatwg.org/#c0-control-or-space
bool is_c0_control_or_space(char32_t c) {
  return c <= 0x20;
}

// https://infra.spec.whatwg.org/#ascii-tab-or-newline
bool is_ascii_tab_or_newline(char32_t c) {
  return c == U'\t' || c == U'\n' || c == U'\r';
}

// https://url.spec.whatwg.org/#windows-drive-letter
bool is_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(text[0])) &&
         (text[1] == ':' || text[1] == '|');
}

// https://url.spec.whatwg.org/#normalized-windows-drive-letter
bool is_normalized_windows_drive_letter(std::string_view text) {
  return is_windows_drive_letter(text) && text[1] == ':';
}

// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter
bool starts_with_windows_drive_letter(std::u32string_view text) {
  return text.size() >= 2 && is_ascii_alpha(text[0]) && (text[1] == U':' || text[1] == U'|') &&
         (text.size() == 2 || text[2] == U'/' || text[2] == U'\\' || text[2] == U'?' || text[2] == U'#');
}

// https://url.spec.whatwg.org/#single-dot-path-segment
bool is_single_dot_segment(std::string_view segment) {
  return segment == "." || ascii_case_insensitive_equal(segment, "%2e");
}

// https://url.spec.whatwg.org/#double-dot-path-segment
bool is_double_dot_segment(std::string_view segment) {
  return segment == ".." || ascii_case_insensitive_equal(segment, ".%2e") ||
         ascii_case_insensitive_equal(segment, "%2e.") || ascii_case_insensitive_equal(segment, "%2e%2e");
}

// https://url.spec.whatwg.org/#shorten-a-urls-path
void shorten_path(UrlRecord& url) {
  // 1. Assert: url does not have an opaque path.
  assert(std::holds_alternative<PathSegments>(url.path));
  // 2. Let path be url's path.
  auto& path = std::get<PathSegments>(url.path);
  // 3. If url's scheme is "file", path's size is 1, and path[0] is a normalized Windows drive letter,
  //    then return.
  if (url.scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0]))
    return;
  // 4. Remove path's last item, if any.
  if (!path.empty())
    path.pop_back();
}

// The input with leading and trailing C0 control or space removed and all ASCII tab or newline removed.
std::u32string preprocess(std::string_view input) {
  const std::u32string decoded = decode_utf8(input);
  std::size_t begin = 0;
  std::size_t end = decoded.size();
  while (begin < end && is_c0_control_or_space(decoded[begin]))
    ++begin;
  while (end > begin && is_c0_control_or_space(decoded[end - 1]))
    --end;
  std::u32string output;
  output.reserve(end - begin);
  for (std::size_t index = begin; index < end; ++index) {
    if (!is_ascii_tab_or_newline(decoded[index]))
      output.push_back(decoded[index]);
  }
  return output;
}

class BasicUrlParser {
 public:
  BasicUrlParser(std::u32string input, const UrlRecord* base) : input_(std::move(input)), base_(base) {}

  std::expected<UrlRecord, ParseError> run();

 private:
  // The code point the pointer points to, or kEof past the end.
  char32_t c() const { return pointer_ < input_.size() ? input_[pointer_] : kEof; }

  // https://url.spec.whatwg.org/#remaining: whether the code points after c start with `prefix`.
  bool remaining_starts_with(std::u32string_view prefix) const {
    return pointer_ < input_.size() && std::u32string_view(input_).substr(pointer_ + 1).starts_with(prefix);
  }

  // The pointer is unsigned: decreasing it from 0 wraps around, and the increase at the end of the run
  // brings it back to 0, which is what the Standard's "decrease pointer by 1" then "increase by 1" does.
  void decrease_pointer(std::size_t count) {
    assert(count <= pointer_ + 1);
    pointer_ -= count;
  }

  bool url_is_special() const { return is_special_scheme(url_.scheme); }

  PathSegments& path() {
    assert(std::holds_alternative<PathSegments>(url_.path));
    return std::get<PathSegments>(url_.path);
  }

  // Whether c ends the host, port or path of a URL: EOF, '/', '?' or '#', or '\' if the URL is special.
  bool at_authority_end() const {
    const char32_t here = c();
    return here == kEof || here == U'/' || here == U'?' || here == U'#' ||
           (url_is_special() && here == U'\\');
  }

  // Whether c ends a path segment (for the path state, where '?' and '#' also do).
  bool at_segment_separator() const { return c() == U'/' || (url_is_special() && c() == U'\\'); }

  void copy_authority_from_base() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }

  std::u32string input_;
  const UrlRecord* base_;
  UrlRecord url_;
  State state_ = State::SchemeStart;
  std::string buffer_;  // UTF-8
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  std::size_t pointer_ = 0;
};

std::unexpected<ParseError> failure(std::string description) {
  return std::unexpected(ParseError{std::move(description)});
}

std::expected<UrlRecord, ParseError> BasicUrlParser::run() {
  // Keep running the state machine: after each run, stop if the pointer points to the EOF code point,
  // otherwise increase it by 1.
  for (;; ++pointer_) {
    switch (state_) {
      case State::SchemeStart:
        // 1. If c is an ASCII alpha, append c, lowercased, to buffer, and set state to scheme state.
        if (is_ascii_alpha(c())) {
          buffer_.push_back(static_cast<char>(ascii_lowercase(c())));
          state_ = State::Scheme;
        } else {
          // 2. Otherwise, set state to no scheme state and decrease pointer by 1.
          state_ = State::NoScheme;
          decrease_pointer(1);
        }
        break;

      case State::Scheme:
        // 1. If c is an ASCII alphanumeric, U+002B (+), U+002D (-), or U+002E (.), append c, lowercased.
        if (is_ascii_alphanumeric(c()) || c() == U'+' || c() == U'-' || c() == U'.') {
          buffer_.push_back(static_cast<char>(ascii_lowercase(c())));
        } else if (c() == U':') {
          // 2. Otherwise, if c is U+003A (:): set url's scheme to buffer and buffer to the empty string.
          url_.scheme = std::exchange(buffer_, {});
          if (url_.scheme == "file") {
            // If remaining does not start with "//", special-scheme-missing-following-solidus validation
            // error. Set state to file state.
            state_ = State::File;
          } else if (url_is_special() && base_ != nullptr && base_->scheme == url_.scheme) {
            // Assert: base is special (and therefore does not have an opaque path).
            assert(std::holds_alternative<PathSegments>(base_->path));
            state_ = State::SpecialRelativeOrAuthority;
          } else if (url_is_special()) {
            state_ = State::SpecialAuthoritySlashes;
          } else if (remaining_starts_with(U"/")) {
            state_ = State::PathOrAuthority;
            ++pointer_;
          } else {
            url_.path = OpaquePath{};
            state_ = State::OpaquePath;
          }
        } else {
          // 3. Otherwise, set buffer to the empty string, state to no scheme state, and start over (from
          //    the first code point in input).
          buffer_.clear();
          state_ = State::NoScheme;
          pointer_ = 0;
          decrease_pointer(1);
        }
        break;

      case State::NoScheme:
        // 1. If base is null, or base has an opaque path and c is not U+0023 (#),
        //    missing-scheme-non-relative-URL validation error, return failure.
        if (base_ == nullptr || (std::holds_alternative<OpaquePath>(base_->path) && c() != U'#')) {
          return failure("missing scheme");
        }
        if (std::holds_alternative<OpaquePath>(base_->path)) {
          // 2. Otherwise, if base has an opaque path and c is U+0023 (#): take scheme, path and query from
          //    base, set url's fragment to the empty string and state to fragment state.
          url_.scheme = base_->scheme;
          url_.path = base_->path;
          url_.query = base_->query;
          url_.fragment.emplace();
          state_ = State::Fragment;
        } else if (base_->scheme != "file") {
          // 3. Otherwise, if base's scheme is not "file", relative state, decrease pointer by 1.
          state_ = State::Relative;
          decrease_pointer(1);
        } else {
          // 4. Otherwise, file state, decrease pointer by 1.
          state_ = State::File;
          decrease_pointer(1);
        }
        break;

      case State::SpecialRelativeOrAuthority:
        // 1. If c is U+002F (/) and remaining starts with U+002F (/), then special authority ignore slashes
        //    state, increase pointer by 1.
        if (c() == U'/' && remaining_starts_with(U"/")) {
          state_ = State::SpecialAuthorityIgnoreSlashes;
          ++pointer_;
        } else {
          // 2. Otherwise, special-scheme-missing-following-solidus validation error, relative state,
          //    decrease pointer by 1.
          state_ = State::Relative;
          decrease_pointer(1);
        }
        break;

      case State::PathOrAuthority:
        if (c() == U'/') {
          state_ = State::Authority;
        } else {
          state_ = State::Path;
          decrease_pointer(1);
        }
        break;

      case State::Relative:
        // 1. Assert: base's scheme is not "file".
        assert(base_ != nullptr && base_->scheme != "file");
        // 2. Set url's scheme to base's scheme.
        url_.scheme = base_->scheme;
        // 3.-4. If c is U+002F (/), or url is special and c is U+005C (\) (invalid-reverse-solidus
        //       validation error), then set state to relative slash state.
        if (c() == U'/' || (url_is_special() && c() == U'\\')) {
          state_ = State::RelativeSlash;
        } else {
          // 5.1. Take username, password, host, port, a clone of the path and the query from base.
          copy_authority_from_base();
          url_.path = base_->path;
          url_.query = base_->query;
          if (c() == U'?') {
            // 5.2. If c is U+003F (?), then set url's query to the empty string, and state to query state.
            url_.query.emplace();
            state_ = State::Query;
          } else if (c() == U'#') {
            // 5.3. Otherwise, if c is U+0023 (#), set url's fragment to the empty string and state to
            //      fragment state.
            url_.fragment.emplace();
            state_ = State::Fragment;
          } else if (c() != kEof) {
            // 5.4. Otherwise, if c is not the EOF code point: query to null, shorten url's path, path
            //      state, decrease pointer by 1.
            url_.query.reset();
            shorten_path(url_);
            state_ = State::Path;
            decrease_pointer(1);
          }
        }
        break;

      case State::RelativeSlash:
        if (url_is_special() && (c() == U'/' || c() == U'\\')) {
          // 1. If url is special and c is U+002F (/) or U+005C (\): special authority ignore slashes state.
          state_ = State::SpecialAuthorityIgnoreSlashes;
        } else if (c() == U'/') {
          // 2. Otherwise, if c is U+002F (/), then set state to authority state.
          state_ = State::Authority;
        } else {
          // 3. Otherwise, take username, password, host and port from base, path state, decrease pointer
          //    by 1.
          copy_authority_from_base();
          state_ = State::Path;
          decrease_pointer(1);
        }
        break;

      case State::SpecialAuthoritySlashes:
        // 1. If c is U+002F (/) and remaining starts with U+002F (/), then special authority ignore slashes
        //    state and increase pointer by 1.
        if (c() == U'/' && remaining_starts_with(U"/")) {
          state_ = State::SpecialAuthorityIgnoreSlashes;
          ++pointer_;
        } else {
          // 2. Otherwise, special-scheme-missing-following-solidus validation error, special authority
          //    ignore slashes state, decrease pointer by 1.
          state_ = State::SpecialAuthorityIgnoreSlashes;
          decrease_pointer(1);
        }
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        // 1. If c is neither U+002F (/) nor U+005C (\), then authority state, decrease pointer by 1.
        // 2. Otherwise, special-scheme-missing-following-solidus validation error.
        if (c() != U'/' && c() != U'\\') {
          state_ = State::Authority;
          decrease_pointer(1);
        }
        break;

      case State::Authority:
        if (c() == U'@') {
          // 1. If c is U+0040 (@): invalid-credentials validation error. If atSignSeen is true, prepend
          //    "%40" to buffer. Set atSignSeen to true.
          if (at_sign_seen_)
            buffer_.insert(0, "%40");
          at_sign_seen_ = true;
          // For each codePoint in buffer: the first U+003A (:) starts the password; everything else is
          // UTF-8 percent-encoded using the userinfo percent-encode set into the username or password.
          for (const char32_t code_point : decode_utf8(buffer_)) {
            if (code_point == U':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            utf8_percent_encode(code_point, PercentEncodeSet::Userinfo,
                                password_token_seen_ ? url_.password : url_.username);
          }
          buffer_.clear();
        } else if (at_authority_end()) {
          // 2. Otherwise, if c is the EOF code point, U+002F (/), U+003F (?), or U+0023 (#), or url is
          //    special and c is U+005C (\):
          // 2.1. If atSignSeen is true and buffer is the empty string, host-missing validation error,
          //      return failure.
          if (at_sign_seen_ && buffer_.empty())
            return failure("missing host");
          // 2.2. Decrease pointer by buffer's code point length + 1, set buffer to the empty string, and
          //      set state to host state.
          decrease_pointer(code_point_length(buffer_) + 1);
          buffer_.clear();
          state_ = State::Host;
        } else {
          // 3. Otherwise, append c to buffer.
          append_utf8(buffer_, c());
        }
        break;

      case State::Host:
        if (c() == U':' && !inside_brackets_) {
          // 2. If c is U+003A (:) and insideBrackets is false: a host, then the port.
          if (buffer_.empty())
            return failure("missing host");
          auto host = parse_host(buffer_, url_is_special() ? IsOpaque::No : IsOpaque::Yes);
          if (!host)
            return std::unexpected(host.error());
          url_.host = std::move(*host);
          buffer_.clear();
          state_ = State::Port;
        } else if (at_authority_end()) {
          // 3. Otherwise, if c ends the authority: decrease pointer by 1, then
          decrease_pointer(1);
          // 3.1. If url is special and buffer is the empty string, host-missing validation error, return
          //      failure.
          if (url_is_special() && buffer_.empty())
            return failure("missing host");
          // 3.3.-3.5. Host-parse buffer, set url's host, buffer to the empty string, path start state.
          auto host = parse_host(buffer_, url_is_special() ? IsOpaque::No : IsOpaque::Yes);
          if (!host)
            return std::unexpected(host.error());
          url_.host = std::move(*host);
          buffer_.clear();
          state_ = State::PathStart;
        } else {
          // 4. Otherwise: track brackets, append c to buffer.
          if (c() == U'[')
            inside_brackets_ = true;
          if (c() == U']')
            inside_brackets_ = false;
          append_utf8(buffer_, c());
        }
        break;

      case State::Port:
        if (is_ascii_digit(c())) {
          // 1. If c is an ASCII digit, append c to buffer.
          buffer_.push_back(static_cast<char>(c()));
        } else if (at_authority_end()) {
          // 2. Otherwise, if c ends the authority:
          if (!buffer_.empty()) {
            // 2.1.1.-2.1.2. The port must be a 16-bit unsigned integer, else port-out-of-range validation
            //               error, return failure. (Leading zeros are allowed, so read with saturation.)
            std::uint32_t port = 0;
            for (const char digit : buffer_) {
              port = port * 10 + static_cast<std::uint32_t>(digit - '0');
              if (port > 0xFFFF)
                return failure("port out of range");
            }
            // 2.1.3. Set url's port to null if port is url's scheme's default port; otherwise to port.
            if (default_port(url_.scheme) == port) {
              url_.port.reset();
            } else {
              url_.port = static_cast<std::uint16_t>(port);
            }
            // 2.1.4. Set buffer to the empty string.
            buffer_.clear();
          }
          // 2.3. Set state to path start state and decrease pointer by 1.
          state_ = State::PathStart;
          decrease_pointer(1);
        } else {
          // 3. Otherwise, port-invalid validation error, return failure.
          return failure("invalid port");
        }
        break;

      case State::File:
        // 1.-2. Set url's scheme to "file" and url's host to the empty string.
        url_.scheme = "file";
        url_.host = EmptyHost{};
        if (c() == U'/' || c() == U'\\') {
          // 3. If c is U+002F (/) or U+005C (\) (invalid-reverse-solidus validation error for the
          //    latter), then set state to file slash state.
          state_ = State::FileSlash;
        } else if (base_ != nullptr && base_->scheme == "file") {
          // 4.1. Take host, a clone of the path, and the query from base.
          url_.host = base_->host;
          url_.path = base_->path;
          url_.query = base_->query;
          if (c() == U'?') {
            // 4.2. If c is U+003F (?), then set url's query to the empty string and state to query state.
            url_.query.emplace();
            state_ = State::Query;
          } else if (c() == U'#') {
            // 4.3. Otherwise, if c is U+0023 (#), set url's fragment to the empty string and state to
            //      fragment state.
            url_.fragment.emplace();
            state_ = State::Fragment;
          } else if (c() != kEof) {
            // 4.4.1. Set url's query to null.
            url_.query.reset();
            // 4.4.2. If the code point substring from pointer to the end of input does not start with a
            //        Windows drive letter, then shorten url's path.
            if (!starts_with_windows_drive_letter(std::u32string_view(input_).substr(pointer_))) {
              shorten_path(url_);
            } else {
              // 4.4.3. Otherwise, file-invalid-Windows-drive-letter validation error, set url's path to
              //        « ». (A platform-independent Windows drive letter quirk.)
              url_.path = PathSegments{};
            }
            // 4.4.4. Set state to path state and decrease pointer by 1.
            state_ = State::Path;
            decrease_pointer(1);
          }
        } else {
          // 5. Otherwise, set state to path state, and decrease pointer by 1.
          state_ = State::Path;
          decrease_pointer(1);
        }
        break;

      case State::FileSlash:
        if (c() == U'/' || c() == U'\\') {
          // 1. If c is U+002F (/) or U+005C (\), set state to file host state.
          state_ = State::FileHost;
        } else {
          if (base_ != nullptr && base_->scheme == "file") {
            // 2.1.1. Set url's host to base's host.
            url_.host = base_->host;
            // 2.1.2. If the code point substring from pointer does not start with a Windows drive letter
            //        and base's path[0] is a normalized Windows drive letter, then append base's path[0] to
            //        url's path. (A platform-independent Windows drive letter quirk.)
            const auto& base_path = std::get<PathSegments>(base_->path);
            if (!starts_with_windows_drive_letter(std::u32string_view(input_).substr(pointer_)) &&
                !base_path.empty() && is_normalized_windows_drive_letter(base_path[0])) {
              path().push_back(base_path[0]);
            }
          }
          // 2.2. Set state to path state, and decrease pointer by 1.
          state_ = State::Path;
          decrease_pointer(1);
        }
        break;

      case State::FileHost:
        if (c() == kEof || c() == U'/' || c() == U'\\' || c() == U'?' || c() == U'#') {
          // 1. If c is the EOF code point, U+002F (/), U+005C (\), U+003F (?), or U+0023 (#), then decrease
          //    pointer by 1 and then:
          decrease_pointer(1);
          if (is_windows_drive_letter(buffer_)) {
            // 1.1. If buffer is a Windows drive letter, file-invalid-Windows-drive-letter-host validation
            //      error, set state to path state. (buffer is kept and used in the path state.)
            state_ = State::Path;
          } else if (buffer_.empty()) {
            // 1.2. Otherwise, if buffer is the empty string: empty host, path start state.
            url_.host = EmptyHost{};
            state_ = State::PathStart;
          } else {
            // 1.3. Otherwise: host-parse buffer; "localhost" becomes the empty host.
            auto host = parse_host(buffer_, url_is_special() ? IsOpaque::No : IsOpaque::Yes);
            if (!host)
              return std::unexpected(host.error());
            if (const auto* domain = std::get_if<Domain>(&*host);
                domain != nullptr && domain->name == "localhost") {
              *host = EmptyHost{};
            }
            url_.host = std::move(*host);
            buffer_.clear();
            state_ = State::PathStart;
          }
        } else {
          // 2. Otherwise, append c to buffer.
          append_utf8(buffer_, c());
        }
        break;

      case State::PathStart:
        if (url_is_special()) {
          // 1. If url is special: path state; decrease pointer by 1 unless c is U+002F (/) or U+005C (\).
          state_ = State::Path;
          if (c() != U'/' && c() != U'\\')
            decrease_pointer(1);
        } else if (c() == U'?') {
          // 2. Otherwise, if c is U+003F (?), set url's query to the empty string and state to query state.
          url_.query.emplace();
          state_ = State::Query;
        } else if (c() == U'#') {
          // 3. Otherwise, if c is U+0023 (#), set url's fragment to the empty string and state to fragment
          //    state.
          url_.fragment.emplace();
          state_ = State::Fragment;
        } else if (c() != kEof) {
          // 4. Otherwise, if c is not the EOF code point: path state; decrease pointer by 1 unless c is
          //    U+002F (/).
          state_ = State::Path;
          if (c() != U'/')
            decrease_pointer(1);
        }
        break;

      case State::Path:
        if (c() == kEof || at_segment_separator() || c() == U'?' || c() == U'#') {
          // 1. If c is the EOF code point or U+002F (/), url is special and c is U+005C (\), or c is U+003F
          //    (?) or U+0023 (#): the segment in buffer is complete.
          if (is_double_dot_segment(buffer_)) {
            // 1.2. If buffer is a double-dot URL path segment: shorten url's path; unless c separates
            //      segments, append the empty string to url's path.
            shorten_path(url_);
            if (!at_segment_separator())
              path().emplace_back();
          } else if (is_single_dot_segment(buffer_)) {
            // 1.3. Otherwise, if buffer is a single-dot URL path segment and c does not separate segments,
            //      append the empty string to url's path.
            if (!at_segment_separator())
              path().emplace_back();
          } else {
            // 1.4.1. If url's scheme is "file", url's path is empty, and buffer is a Windows drive letter,
            //        then replace the second code point in buffer with U+003A (:).
            if (url_.scheme == "file" && path().empty() && is_windows_drive_letter(buffer_))
              buffer_[1] = ':';
            // 1.4.2. Append buffer to url's path.
            path().push_back(buffer_);
          }
          // 1.5. Set buffer to the empty string.
          buffer_.clear();
          if (c() == U'?') {
            // 1.6. If c is U+003F (?), then set url's query to the empty string and state to query state.
            url_.query.emplace();
            state_ = State::Query;
          } else if (c() == U'#') {
            // 1.7. If c is U+0023 (#), then set url's fragment to the empty string and state to fragment
            //      state.
            url_.fragment.emplace();
            state_ = State::Fragment;
          }
        } else {
          // 2. Otherwise, UTF-8 percent-encode c using the path percent-encode set and append the result
          //    to buffer. (invalid-URL-unit validation errors are not reported.)
          utf8_percent_encode(c(), PercentEncodeSet::Path, buffer_);
        }
        break;

      case State::OpaquePath: {
        auto& opaque_path = std::get<OpaquePath>(url_.path).value;
        if (c() == U'?') {
          // 1. If c is U+003F (?), then set url's query to the empty string and state to query state.
          url_.query.emplace();
          state_ = State::Query;
        } else if (c() == U'#') {
          // 2. Otherwise, if c is U+0023 (#), then set url's fragment to the empty string and state to
          //    fragment state.
          url_.fragment.emplace();
          state_ = State::Fragment;
        } else if (c() == U' ') {
          // 3. Otherwise, if c is U+0020 SPACE: append "%20" if remaining starts with U+003F (?) or
          //    U+0023 (#), otherwise U+0020 SPACE.
          opaque_path += remaining_starts_with(U"?") || remaining_starts_with(U"#") ? "%20" : " ";
        } else if (c() != kEof) {
          // 4. Otherwise, if c is not the EOF code point, UTF-8 percent-encode c using the C0 control
          //    percent-encode set and append the result to url's path.
          utf8_percent_encode(c(), PercentEncodeSet::C0Control, opaque_path);
        }
        break;
      }

      case State::Query:
        // The encoding is always UTF-8, so percent-encoding each code point as it comes gives the same
        // result as the Standard's percent-encoding of the whole buffer at the end.
        assert(url_.query.has_value());
        if (c() == U'#') {
          // 2.4. If c is U+0023 (#), then set url's fragment to the empty string and state to fragment state.
          url_.fragment.emplace();
          state_ = State::Fragment;
        } else if (c() != kEof) {
          // 2.2. Percent-encode using the special-query percent-encode set if url is special, otherwise the
          //      query percent-encode set, and append the result to url's query.
          utf8_percent_encode(
              c(), url_is_special() ? PercentEncodeSet::SpecialQuery : PercentEncodeSet::Query, *url_.query);
        }
        break;

      case State::Fragment:
        // 1. If c is not the EOF code point, UTF-8 percent-encode c using the fragment percent-encode set and
        //    append the result to url's fragment.
        assert(url_.fragment.has_value());
        if (c() != kEof)
          utf8_percent_encode(c(), PercentEncodeSet::Fragment, *url_.fragment);
        break;
    }
    if (pointer_ == input_.size())
      break;
  }
  return std::move(url_);
}

}  // namespace

std::expected<Url, ParseError> parse(std::string_view input, const Url* base) {
  // 1.2.-1.3. Remove any leading and trailing C0 control or space from input.
  // 2.-3. Remove all ASCII tab or newline from input.
  BasicUrlParser parser(preprocess(input), base != nullptr ? &base->record() : nullptr);
  auto record = parser.run();
  if (!record)
    return std::unexpected(std::move(record.error()));
  return Url(std::move(*record));
}

}  // namespace larkmoor::url
