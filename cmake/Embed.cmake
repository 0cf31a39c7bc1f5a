# embed_text(<target> <input .cl> <array name>): makes <array name>.h, holding
# the file's text as a NUL-terminated char array, includable from <target>.
# Editing the input regenerates the header and rebuilds the target.
function(embed_text target input name)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/embedded")
  set(output "${dir}/${name}.h")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
    COMMAND "${CMAKE_COMMAND}" -DINPUT=${input} -DOUTPUT=${output}
            -DNAME=${name} -P "${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake"
    DEPENDS "${input}" "${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake"
    COMMENT "Embedding ${input}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
  target_include_directories(${target} PRIVATE "${dir}")
endfunction()
