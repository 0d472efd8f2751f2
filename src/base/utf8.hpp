// UTF-8 well-formedness.
#pragma once

#include <string_view>

namespace larkmoor {

// Whether `bytes` is well-formed UTF-8 (no overlong forms, surrogates or code points above U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

}  // namespace larkmoor
