# SPDX-License-Identifier: GPL-3.0-or-later
# korvane_install_man_page(PAGE): installs a manual page, compressed as Debian and man-db expect,
# with the project's version in its title line, so the version is written in one place only.
function(korvane_install_man_page page)
  get_filename_component(name ${page} NAME)
  get_filename_component(source ${page} ABSOLUTE)
  string(REGEX MATCH "[0-9]+$" section ${name})
  set(versioned ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set(compressed ${versioned}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DOUTPUT=${versioned} -DVERSION=${PROJECT_VERSION}
            -P ${PROJECT_SOURCE_DIR}/cmake/ManPageVersion.cmake
    # -n: no name or time stamp inside, so the same page always makes the same bytes.
    COMMAND gzip -9nf ${versioned}
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/ManPageVersion.cmake
    VERBATIM)
  add_custom_target(man_${name} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
