# Every target of ours builds warning-free; third-party headers come in as system includes.
add_compile_options(
  -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wnon-virtual-dtor
  -Wold-style-cast -Woverloaded-virtual -Wimplicit-fallthrough)

# Where we develop (our presets, CI) a warning fails the build. A distributor's plain build keeps them as
# warnings, so that a newer compiler's new diagnostic never breaks someone else's build.
option(LARKMOOR_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
if(LARKMOOR_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()
