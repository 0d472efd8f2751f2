// The folders an installation works in (beside the installation directory, or in the temporary directory),
// and the removal of those a killed installation left behind.
//
// A work folder is made private to this user and holds a marker file naming the application, locked for as
// long as the folder is in use. What the next installation removes is only what carries that marker with the
// same application identifier and is held by no running installation: a folder that merely looks like ours
// by its name (another program's, in a shared parent) is never touched.
//
//   remove_leftovers(parent, {kStagingPrefix, kRetiredPrefix}, "com.halvex.larkmoor");
//   auto work = WorkFolder::make(parent, kStagingPrefix, "com.halvex.larkmoor");   //
//   parent/shell_updated_app.x1Y2z3
#pragma once

#include <expected>
#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <system_error>

namespace larkmoor::updater {

// The marker's name inside a work folder; its first line is the application identifier.
inline constexpr std::string_view kWorkMarker = ".update-for";

class WorkFolder {
 public:
  // A new folder "<prefix>.XXXXXX" in `parent` (mode 0700) with its marker, locked; the error number when it
  // cannot be made.
  [[nodiscard]] static std::expected<WorkFolder, int> make(const std::filesystem::path& parent,
                                                           std::string_view prefix,
                                                           std::string_view application_id);
  WorkFolder(WorkFolder&& other) noexcept;
  WorkFolder& operator=(WorkFolder&& other) noexcept;
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  // Removes the folder and all it holds.
  ~WorkFolder();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // Gives the folder another name in the same file system; it stays locked.
  [[nodiscard]] std::error_code rename(const std::filesystem::path& to);
  // Removes the folder now.
  void remove();

 private:
  WorkFolder(std::filesystem::path path, int lock) : path_(std::move(path)), lock_(lock) {}
  std::filesystem::path path_;
  int lock_ = -1;  // the open marker, whose lock says the folder is in use
};

// Removes from `parent` the folders killed installations of `application_id` left: named with one of
// `prefixes` and a ".", holding the application's marker, and locked by nobody. An empty folder so named is
// removed too (a kill can come between making a folder and marking it); nothing else is.
void remove_leftovers(const std::filesystem::path& parent, std::initializer_list<std::string_view> prefixes,
                      std::string_view application_id);

}  // namespace larkmoor::updater
