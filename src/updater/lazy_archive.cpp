// The libarchive functions the updater calls, bound on first use (shared_library.hpp). Without the library no
// reader is made, and each call fails the way libarchive reports a failure of its own.
#include <archive.h>
#include <archive_entry.h>

#include "updater/shared_library.hpp"

namespace {

using larkmoor::updater::archive_library;

// Function is a function type taken with decltype from libarchive's own header, so the pointer has
// exactly the declared signature. The compiler cannot check the name string against that type, so
// the two must be changed together.
template <typename Function>
Function* real(const char* name) {
  return archive_library().function<Function>(name);
}

}  // namespace

extern "C" {

archive* archive_read_new() {
  // The static is set once, even with several threads calling, and a failed lookup is kept as
  // nullptr and not tried again. The lookup goes through the library's own handle, so it finds
  // libarchive's function and not this one of the same name.
  static auto* const function = real<decltype(archive_read_new)>("archive_read_new");
  return function != nullptr ? function() : nullptr;
}

int archive_read_free(archive* reader) {
  static auto* const function = real<decltype(archive_read_free)>("archive_read_free");
  return function != nullptr ? function(reader) : ARCHIVE_FATAL;
}

int archive_read_support_filter_gzip(archive* reader) {
  static auto* const function =
      real<decltype(archive_read_support_filter_gzip)>("archive_read_support_filter_gzip");
  return function != nullptr ? function(reader) : ARCHIVE_FATAL;
}

int archive_read_support_format_tar(archive* reader) {
  static auto* const function =
      real<decltype(archive_read_support_format_tar)>("archive_read_support_format_tar");
  return function != nullptr ? function(reader) : ARCHIVE_FATAL;
}

int archive_read_open_memory(archive* reader, const void* bytes, size_t size) {
  static auto* const function = real<decltype(archive_read_open_memory)>("archive_read_open_memory");
  // unpack_update ignores the results of the two support calls above, so a library that did not
  // load is first noticed here, before the target directory is opened.
  return function != nullptr ? function(reader, bytes, size) : ARCHIVE_FATAL;
}

int archive_read_next_header(archive* reader, archive_entry** entry) {
  static auto* const function = real<decltype(archive_read_next_header)>("archive_read_next_header");
  // ARCHIVE_FATAL is neither ARCHIVE_OK nor ARCHIVE_EOF, so the caller's loop ends with an error
  // and does not take the archive as finished.
  return function != nullptr ? function(reader, entry) : ARCHIVE_FATAL;
}

int archive_read_data_block(archive* reader, const void** block, size_t* size, la_int64_t* offset) {
  static auto* const function = real<decltype(archive_read_data_block)>("archive_read_data_block");
  return function != nullptr ? function(reader, block, size, offset) : ARCHIVE_FATAL;
}

const char* archive_error_string(archive* reader) {
  static auto* const function = real<decltype(archive_error_string)>("archive_error_string");
  // Must not be null: unpack_update builds a std::string directly from this after a failed open.
  return function != nullptr ? function(reader) : "libarchive could not be loaded";
}

const char* archive_entry_pathname(archive_entry* entry) {
  static auto* const function = real<decltype(archive_entry_pathname)>("archive_entry_pathname");
  return function != nullptr ? function(entry) : nullptr;
}

const char* archive_entry_hardlink(archive_entry* entry) {
  static auto* const function = real<decltype(archive_entry_hardlink)>("archive_entry_hardlink");
  // Null is also the normal answer for an entry that is no hard link; unpack_update then goes by
  // the file type.
  return function != nullptr ? function(entry) : nullptr;
}

const char* archive_entry_symlink(archive_entry* entry) {
  static auto* const function = real<decltype(archive_entry_symlink)>("archive_entry_symlink");
  return function != nullptr ? function(entry) : nullptr;
}

__LA_MODE_T archive_entry_filetype(archive_entry* entry) {
  static auto* const function = real<decltype(archive_entry_filetype)>("archive_entry_filetype");
  // 0 matches none of AE_IFDIR, AE_IFLNK and AE_IFREG, so unpack_update refuses the entry.
  return function != nullptr ? function(entry) : 0;
}

__LA_MODE_T archive_entry_perm(archive_entry* entry) {
  static auto* const function = real<decltype(archive_entry_perm)>("archive_entry_perm");
  return function != nullptr ? function(entry) : 0;
}

la_int64_t archive_entry_size(archive_entry* entry) {
  static auto* const function = real<decltype(archive_entry_size)>("archive_entry_size");
  return function != nullptr ? function(entry) : 0;
}

int archive_entry_mtime_is_set(archive_entry* entry) {
  static auto* const function = real<decltype(archive_entry_mtime_is_set)>("archive_entry_mtime_is_set");
  // 0 makes archived_time return nothing, so the seconds and nanoseconds below are not asked for
  // and the entry's time is left as it is.
  return function != nullptr ? function(entry) : 0;
}

time_t archive_entry_mtime(archive_entry* entry) {
  static auto* const function = real<decltype(archive_entry_mtime)>("archive_entry_mtime");
  return function != nullptr ? function(entry) : 0;
}

long archive_entry_mtime_nsec(archive_entry* entry) {
  static auto* const function = real<decltype(archive_entry_mtime_nsec)>("archive_entry_mtime_nsec");
  // Goes beside the seconds of archive_entry_mtime in one timespec, where 0 means a whole second.
  return function != nullptr ? function(entry) : 0;
}

}  // extern "C"
