/*
 * Takes paths apart into views of their names and builds new text from the ones that remain.
 * normalize is the core: join ends in it, resolve goes through join, and stays_inside judges its
 * result. dirname, basename and extname only trim and cut the text, so "." and ".." inside a path
 * stay as written there.
 */
#include "plugins/core/path_rules.hpp"

#include <vector>

namespace larkmoor::path_rules {
namespace {

// The views point into the caller's text, which must outlive them.
std::vector<std::string_view> names_of(std::string_view path) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    // Capping at the size ends the loop after the last name; npos + 1 would wrap to 0 and start
    // over.
    const std::size_t slash = std::min(path.find('/', start), path.size());
    if (slash > start) {
      names.push_back(path.substr(start, slash - start));
    }
    start = slash + 1;
  }
  return names;
}

std::string_view without_trailing_slashes(std::string_view path) {
  // Stopping at one character keeps the root as "/".
  while (path.size() > 1 && path.back() == '/') {
    path.remove_suffix(1);
  }
  return path;
}

}  // namespace

std::string normalize(std::string_view path) {
  if (path.empty()) {
    return ".";
  }
  const bool absolute = is_absolute(path);
  std::vector<std::string_view> kept;
  for (const std::string_view name : names_of(path)) {
    if (name == ".") {
      continue;
    }
    // "a/../../b" drops "a", keeps the second ".." and gives "../b"; "/../b" gives "/b".
    if (name != "..") {
      kept.push_back(name);
    } else if (!kept.empty() && kept.back() != "..") {
      kept.pop_back();
    } else if (!absolute) {
      kept.push_back(name);
    }
  }
  const bool trailing_slash = path.back() == '/';
  if (kept.empty()) {
    return absolute ? "/" : trailing_slash ? "./" : ".";
  }
  std::string result;
  for (const std::string_view name : kept) {
    result.append(absolute || !result.empty() ? "/" : "").append(name);
  }
  if (trailing_slash) {
    result += '/';
  }
  return result;
}

std::string join(std::span<const std::string> parts) {
  std::string joined;
  for (const std::string& part : parts) {
    // An absolute later part does not restart the path: "/a" and "/b" give "/a/b".
    if (!part.empty()) {
      joined.append(joined.empty() ? "" : "/").append(part);
    }
  }
  return normalize(joined);
}

std::string dirname(std::string_view path) {
  const std::string_view trimmed = without_trailing_slashes(path);
  const std::size_t slash = trimmed.rfind('/');
  if (slash == std::string_view::npos) {
    return ".";
  }
  // For "/a//b" the cut leaves "/a/", trimmed to "/a"; for "/b" it leaves nothing, which means the
  // root.
  const std::string_view parent = without_trailing_slashes(trimmed.substr(0, slash));
  return parent.empty() ? "/" : std::string(parent);
}

std::string basename(std::string_view path, std::string_view suffix) {
  const std::string_view trimmed = without_trailing_slashes(path);
  // Without a slash, npos + 1 is 0 and the whole text is the name.
  std::string_view name = trimmed == "/" ? std::string_view() : trimmed.substr(trimmed.rfind('/') + 1);
  if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix)) {
    name.remove_suffix(suffix.size());
  }
  return std::string(name);
}

std::string extname(std::string_view path) {
  const std::string name = basename(path);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 || name == ".." ? "" : name.substr(dot);
}

bool is_absolute(std::string_view path) {
  return path.starts_with('/');
}

std::string resolve(std::span<const std::string> parts, std::string_view current_directory) {
  // Only the parts from the last absolute one on count; without one, the current directory leads.
  std::vector<std::string> used = {std::string(current_directory)};
  for (const std::string& part : parts) {
    if (is_absolute(part)) {
      // This also drops the current directory put in first.
      used.clear();
    }
    used.push_back(part);
  }
  return std::string(without_trailing_slashes(join(used)));
}

bool stays_inside(std::string_view path) {
  const std::string normalized = normalize(path);
  // Testing for "../" with its slash lets a name such as "..a" through.
  return !is_absolute(path) && normalized != ".." && !normalized.starts_with("../");
}

}  // namespace larkmoor::path_rules
