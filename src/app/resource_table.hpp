// Native objects a page refers to by number. One table per web view; ids are random unsigned 32-bit
// numbers from the system's entropy source (redrawn on collision), so a page cannot guess another
// object's id from its own. One lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace larkmoor {

class Resource {
 public:
  virtual ~Resource() = default;
  // What kind of object this is ("image", "menu", ...); a lookup for another kind fails like a missing id.
  [[nodiscard]] virtual std::string_view kind() const = 0;
  // Called when the page closes the resource.
  virtual void close() {}
};

class ResourceTable {
 public:
  [[nodiscard]] Result<std::uint32_t> add(std::shared_ptr<Resource> resource);
  [[nodiscard]] Result<std::shared_ptr<Resource>> get(std::uint32_t id, std::string_view kind) const;
  // Removes the entry and closes the object.
  [[nodiscard]] Result<> close(std::uint32_t id);
  // Removes and closes every entry: the page that made them has gone.
  void close_all();

 private:
  mutable std::mutex mutex_;
  std::map<std::uint32_t, std::shared_ptr<Resource>> entries_;
};

// "The resource id 7 is invalid."
[[nodiscard]] std::string invalid_resource_id(std::uint32_t id);

}  // namespace larkmoor
