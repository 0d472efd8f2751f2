// Path text by POSIX rules, as the path plugin answers pages: pure functions of their arguments that never
// look at the file system. Slashes separate names, runs of slashes count as one, "." names the folder it is
// in and ".." its parent; a path is absolute when it starts with a slash.
//
//   normalize("//a/./b/..")   -> "/a"
//   join({"a", "", "../b/"})  -> "b/"
//   dirname("/a/b/")          -> "/a"
//   basename("/a/b.txt")      -> "b.txt"     extname("b.tar.gz") -> ".gz"
//   resolve({"a", "../b"}, "/home/me") -> "/home/me/b"
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace larkmoor::path_rules {

// Removes "." names and folds ".." into the name before it (above the root it is dropped; at the start of a
// relative path it stays), runs of slashes become one. A trailing slash is kept; the empty path is ".".
[[nodiscard]] std::string normalize(std::string_view path);

// The non-empty parts joined with slashes, then normalised; "." when every part is empty.
[[nodiscard]] std::string join(std::span<const std::string> parts);

// The path without its last name and the slashes around it: "." for a relative path with one name, "/" for
// the root and the names directly under it.
[[nodiscard]] std::string dirname(std::string_view path);

// The last name, trailing slashes ignored ("" for the root and the empty path); `suffix`, when given and the
// name ends with it and is longer, is taken off.
[[nodiscard]] std::string basename(std::string_view path, std::string_view suffix = {});

// The last name's extension from its last dot on: "" when it has no dot, or only a leading one (".bashrc"),
// or is "..".
[[nodiscard]] std::string extname(std::string_view path);

[[nodiscard]] bool is_absolute(std::string_view path);

// The parts taken right to left until one is absolute, prefixed with `current_directory` when none is, then
// normalised and without a trailing slash (except the root itself). `current_directory` must be absolute.
[[nodiscard]] std::string resolve(std::span<const std::string> parts, std::string_view current_directory);

// True when `path` is relative and, normalised, does not climb above its start (no leading ".."): a name
// under a folder, never the folder's parent nor another tree.
[[nodiscard]] bool stays_inside(std::string_view path);

}  // namespace larkmoor::path_rules
