# assemble_kernel(<variable> <name>): writes kernels/<name>.cl of the build
# tree, the source text with each `#include "FILE"` line of it replaced by
# kernels/FILE, itself assembled so (as the program's --kernel reads a
# file), so that the text a host builds, embeds or installs is one
# self-contained program; sets <variable> to its path. Editing any of the
# files runs the configure step, and so this, again.
function(assemble_kernel variable name)
  set(output "${PROJECT_BINARY_DIR}/kernels/${name}.cl")
  assemble_kernel_text(text "${name}.cl" "")
  # Written only when it changed, so that a configure step alone rebuilds
  # nothing.
  file(WRITE "${output}.new" "${text}")
  configure_file("${output}.new" "${output}" COPYONLY)
  set(${variable} "${output}" PARENT_SCOPE)
endfunction()

# The text of kernels/<file> with its includes written in place, into
# <variable>; <including> names the files that include it, to stop a cycle.
function(assemble_kernel_text variable file including)
  if(file IN_LIST including)
    list(JOIN including " includes " chain)
    message(FATAL_ERROR "kernels/${file} includes itself: ${chain} includes ${file}")
  endif()
  set(chain ${including} ${file})
  set(path "${PROJECT_SOURCE_DIR}/kernels/${file}")
  file(READ "${path}" text)
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${path}")
  string(REGEX MATCHALL "#include \"[A-Za-z0-9_]+\\.cl\"" includes "${text}")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "#include \"([A-Za-z0-9_]+\\.cl)\"" "\\1" included "${line}")
    assemble_kernel_text(included_text "${included}" "${chain}")
    string(REPLACE "${line}\n" "${included_text}" text "${text}")
  endforeach()
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()
