# Headers that nearly every file of the larger targets includes, parsed once per target instead of once per
# file: nlohmann/json above all, which takes the compiler seconds each time. A builder may turn it off.
#
#   larkmoor_precompile(TARGET [header...])     the common headers, and the target's own extra ones
option(LARKMOOR_PRECOMPILED_HEADERS "Precompile the headers the larger targets share" ON)

function(larkmoor_precompile target)
  if(LARKMOOR_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE
      <nlohmann/json.hpp> <expected> <functional> <map> <memory> <mutex> <optional> <string> <string_view>
      <vector> ${ARGN})
  endif()
endfunction()
