# SPDX-License-Identifier: GPL-3.0-or-later
# Run at build time by the core library: the core must stay plain C++ and POSIX,
# so any Qt include under src/core fails the build.
file(GLOB_RECURSE sources "${CORE_DIR}/*.h" "${CORE_DIR}/*.cpp")
foreach(f IN LISTS sources)
  file(STRINGS "${f}" hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]|qt)")
  if(hits)
    message(FATAL_ERROR "${f} includes Qt (${hits}); the core library must not depend on Qt")
  endif()
endforeach()
