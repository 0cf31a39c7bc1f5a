# assemble_kernel(<variable> <name>): writes kernels/<name>.cl of the build
# tree, the source text with each `#include "FILE"` line of it replaced by
# kernels/FILE, so that the text a host builds, embeds or installs is one
# self-contained program; sets <variable> to its path. Editing either file
# runs the configure step, and so this, again.
function(assemble_kernel variable name)
  set(source "${PROJECT_SOURCE_DIR}/kernels/${name}.cl")
  set(output "${PROJECT_BINARY_DIR}/kernels/${name}.cl")
  file(READ "${source}" text)
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${source}")
  string(REGEX MATCHALL "#include \"[A-Za-z0-9_]+\\.cl\"" includes "${text}")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "#include \"([A-Za-z0-9_]+\\.cl)\"" "\\1" included "${line}")
    set(included_path "${PROJECT_SOURCE_DIR}/kernels/${included}")
    file(READ "${included_path}" included_text)
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 "${included_path}")
    string(REPLACE "${line}\n" "${included_text}" text "${text}")
  endforeach()
  # Written only when it changed, so that a configure step alone rebuilds
  # nothing.
  file(WRITE "${output}.new" "${text}")
  configure_file("${output}.new" "${output}" COPYONLY)
  set(${variable} "${output}" PARENT_SCOPE)
endfunction()
