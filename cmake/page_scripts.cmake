# larkmoor_embed_scripts(OUTPUT_VARIABLE NAMESPACE FILE...): embeds each script file (a path relative to the
# calling folder, named by its stem) as `const std::string_view NAMESPACE::<stem>`, and sets OUTPUT_VARIABLE
# to the generated source to compile.
function(larkmoor_embed_scripts output_variable namespace)
  set(inputs "")
  set(files "")
  foreach(file IN LISTS ARGN)
    get_filename_component(name "${file}" NAME_WE)
    set(path "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
    list(APPEND inputs "${name}=${path}")
    list(APPEND files "${path}")
  endforeach()
  string(REPLACE "::" "_" stem "${namespace}")
  set(output "${CMAKE_CURRENT_BINARY_DIR}/generated/${stem}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" "-DOUTPUT=${output}" "-DNAMESPACE=${namespace}" "-DINPUTS=${inputs}"
            -P "${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake"
    DEPENDS ${files} "${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake"
    COMMENT "Embedding the page scripts of ${namespace}"
    VERBATIM)
  set(${output_variable} "${output}" PARENT_SCOPE)
endfunction()
