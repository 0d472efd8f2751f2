/*
 * Hands out random numbers for shared objects and finds them again by number and kind; closing
 * first takes entries out under the lock, then calls the objects with the mutex released.
 */
#include "app/resource_table.hpp"

#include <array>
#include <cstring>

#include "base/entropy.hpp"

namespace larkmoor {

std::string invalid_resource_id(std::uint32_t id) {
  return "The resource id " + std::to_string(id) + " is invalid.";
}

Result<std::uint32_t> ResourceTable::add(std::shared_ptr<Resource> resource) {
  const std::lock_guard lock(mutex_);
  while (true) {
    std::array<std::byte, sizeof(std::uint32_t)> bytes{};
    if (auto filled = fill_random(bytes); !filled) {
      return std::unexpected(filled.error());
    }
    std::uint32_t id = 0;
    std::memcpy(&id, bytes.data(), sizeof(id));
    // Passes a copy, so a taken id leaves `resource` intact for the next draw.
    if (entries_.try_emplace(id, resource).second) {
      return id;
    }
  }
}

Result<std::shared_ptr<Resource>> ResourceTable::get(std::uint32_t id, std::string_view kind) const {
  const std::lock_guard lock(mutex_);
  const auto entry = entries_.find(id);
  // kind() runs under the non-recursive lock, so it must not call back into the table.
  if (entry == entries_.end() || entry->second->kind() != kind) {
    return fail(ErrorCode::kNotFound, invalid_resource_id(id));
  }
  return entry->second;
}

Result<> ResourceTable::close(std::uint32_t id) {
  std::shared_ptr<Resource> resource;
  {
    const std::lock_guard lock(mutex_);
    // Of two racing closes one extracts the entry; the other gets kNotFound.
    auto entry = entries_.extract(id);
    if (entry.empty()) {
      return fail(ErrorCode::kNotFound, invalid_resource_id(id));
    }
    resource = std::move(entry.mapped());
  }
  resource->close();
  return {};
}

void ResourceTable::close_all() {
  std::map<std::uint32_t, std::shared_ptr<Resource>> entries;
  {
    const std::lock_guard lock(mutex_);
    // Resources added while the old ones close land in the emptied table and stay open.
    entries.swap(entries_);
  }
  // Outside the lock: closing may act on windows or ask for the table again.
  for (const auto& [id, resource] : entries) {
    resource->close();
  }
}

}  // namespace larkmoor
