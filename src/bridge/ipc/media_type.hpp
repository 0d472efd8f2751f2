// Content-Type values (WHATWG MIME Sniffing, "parse a MIME type"), reduced to what the bridge needs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace larkmoor::ipc {

// The essence ("type/subtype", lower-cased) of a media type text, parameters dropped; nothing when the
// text is not a media type.
[[nodiscard]] std::optional<std::string> media_type_essence(std::string_view text);

}  // namespace larkmoor::ipc
