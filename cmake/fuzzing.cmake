# Fuzz targets (fuzz/*), each built two ways:
# - NAME_replay, by every compiler and in every build: the target's entry point fed each file of its committed
#   corpus (corpus/) and of its findings (regressions/), as the unit test NAME_replay. The build's own
#   sanitizers (the asan preset) apply, so the tests a commit runs never depend on a campaign's luck.
# - NAME, the libFuzzer target for exploratory campaigns (scripts/fuzz): Clang only, with ASan and UBSan
#   (undefined behaviour fatal). The sources a target exercises are compiled into it, with the URL library's,
#   so that they carry the coverage instrumentation and the sanitizers too.
#
#   larkmoor_fuzz_target(NAME SOURCES file... [INCLUDES dir...] [LIBRARIES target...] [OPTIONS flag...]
#                        [REPLAY_LIBRARIES target...])
#
# The first of SOURCES is the target's own file; the rest are the project's sources it exercises. The replay
# links REPLAY_LIBRARIES (the project's libraries that hold those sources, already built) instead of compiling
# them again. OPTIONS are compile options of both (warnings that third-party headers trip, say).
#
# libstdc++ 12 offers std::expected only when __cpp_concepts says C++20 concepts are complete (P0848,
# conditionally trivial special members). Clang 16 to 18 implement P0848 but still announce 201907L, so the
# macro is raised for them; Clang 14 and 15 do not implement it and build no fuzz target.
include(CheckCXXSourceCompiles)

function(larkmoor_fuzzing_flags out)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(${out} "NOTFOUND" PARENT_SCOPE)
    return()
  endif()
  # A non-trivial payload: that is what Clang 14 and 15 get wrong.
  set(test "#include <expected>\n#include <string>\nint main() { std::expected<std::string, std::string> e; return static_cast<int>(e->size()); }")
  check_cxx_source_compiles("${test}" LARKMOOR_HAS_STD_EXPECTED)
  if(LARKMOOR_HAS_STD_EXPECTED)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  set(CMAKE_REQUIRED_FLAGS "-D__cpp_concepts=202002L -Wno-macro-redefined")
  check_cxx_source_compiles("${test}" LARKMOOR_HAS_STD_EXPECTED_WITH_CONCEPTS)
  if(LARKMOOR_HAS_STD_EXPECTED_WITH_CONCEPTS)
    set(${out} "-D__cpp_concepts=202002L;-Wno-macro-redefined" PARENT_SCOPE)
  else()
    set(${out} "NOTFOUND" PARENT_SCOPE)
  endif()
endfunction()

# The replays' main, compiled once for all of them.
add_library(larkmoor_fuzz_replay_main OBJECT "${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp")

function(larkmoor_fuzz_target name)
  cmake_parse_arguments(PARSE_ARGV 1 fuzz "" "" "SOURCES;INCLUDES;LIBRARIES;OPTIONS;REPLAY_LIBRARIES")

  set(replay_sources ${fuzz_SOURCES})
  if(fuzz_REPLAY_LIBRARIES)
    list(GET fuzz_SOURCES 0 replay_sources)
  endif()
  add_executable(${name}_replay ${replay_sources} $<TARGET_OBJECTS:larkmoor_fuzz_replay_main>)
  target_include_directories(${name}_replay PRIVATE "${PROJECT_SOURCE_DIR}/src" ${fuzz_INCLUDES})
  target_compile_options(${name}_replay PRIVATE ${fuzz_OPTIONS})
  target_link_libraries(${name}_replay PRIVATE ${fuzz_REPLAY_LIBRARIES} larkmoor::url PkgConfig::IDN2 ${fuzz_LIBRARIES})
  add_test(NAME ${name}_replay
           COMMAND ${name}_replay "${CMAKE_CURRENT_SOURCE_DIR}/corpus" "${CMAKE_CURRENT_SOURCE_DIR}/regressions")
  set_tests_properties(${name}_replay PROPERTIES LABELS unit TIMEOUT 300)

  larkmoor_fuzzing_flags(flags)
  if(flags STREQUAL "NOTFOUND")
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      message(STATUS "${name} skipped: ${CMAKE_CXX_COMPILER} has no usable std::expected (Clang 16 or later needed)")
    endif()
    return()
  endif()
  get_target_property(url_sources larkmoor_url SOURCES)
  get_target_property(url_source_dir larkmoor_url SOURCE_DIR)
  list(TRANSFORM url_sources PREPEND "${url_source_dir}/")
  add_executable(${name} ${fuzz_SOURCES} ${url_sources})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src" ${fuzz_INCLUDES})
  target_compile_options(${name} PRIVATE ${flags} ${fuzz_OPTIONS} -fsanitize=fuzzer,address,undefined
                                         -fno-sanitize-recover=undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE PkgConfig::IDN2 ${fuzz_LIBRARIES})
endfunction()
