# What `cmake --install` puts where, below the installation prefix:
#   bin/                       skarrow, skarrow-check
#   lib/skarrow/               libregister.so.0 (the programs' own library)
#   share/applications/        the desktop entry
#   share/icons/hicolor/       the program icon, 16 to 256 pixels
#   share/metainfo/            the AppStream metainfo
#   share/man/man1/            skarrow(1), skarrow-check(1), gzipped
#   share/doc/skarrow/         copyright, README.md, changelog.gz
# The programs find libregister through a RUNPATH relative to their own
# folder, so the tree works under any prefix without a library path.

include(GNUInstallDirs)

set(SKARROW_APP_ID com.quorvane.Skarrow)
set(SKARROW_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/skarrow)
# A folder of its own: libregister is no system library, and the loader's
# default path must not see it.
set(SKARROW_LIB_DIR ${CMAKE_INSTALL_LIBDIR}/skarrow)

set(skarrow_programs skarrow-check)
if(TARGET skarrow)
  list(APPEND skarrow_programs skarrow)
endif()

file(RELATIVE_PATH skarrow_bin_to_lib
  /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${SKARROW_LIB_DIR})
set_target_properties(${skarrow_programs} PROPERTIES
  INSTALL_RPATH "$ORIGIN/${skarrow_bin_to_lib}")

install(TARGETS ${skarrow_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS register LIBRARY DESTINATION ${SKARROW_LIB_DIR})

# Desktop integration. The icon PNGs are drawn by skarrow_make_icons and
# committed under app/icons/hicolor.
if(TARGET skarrow)
  install(FILES dist/${SKARROW_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES dist/${SKARROW_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(DIRECTORY app/icons/hicolor
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()

# Manual pages: roff written by hand in man/; the build fills in the version
# and compresses them (-n: no name or time stamp, so the bytes are the same
# on every build).
find_program(SKARROW_GZIP gzip REQUIRED)
set(SKARROW_MAN_LIBRARY ${SKARROW_LIB_DIR}/libregister.so.${PROJECT_VERSION_MAJOR})
set(skarrow_man_pages skarrow-check.1)
if(TARGET skarrow)
  list(APPEND skarrow_man_pages skarrow.1)
endif()
set(skarrow_man_outputs)
foreach(page ${skarrow_man_pages})
  set(page_roff ${PROJECT_BINARY_DIR}/man/${page})
  configure_file(man/${page}.in ${page_roff} @ONLY)
  add_custom_command(OUTPUT ${page_roff}.gz
    COMMAND ${SKARROW_GZIP} -n -9 -f -k ${page_roff}
    DEPENDS ${page_roff}
    COMMENT "Compressing the manual page ${page}"
    VERBATIM)
  list(APPEND skarrow_man_outputs ${page_roff}.gz)
  install(FILES ${page_roff}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(skarrow_man ALL DEPENDS ${skarrow_man_outputs})

# The package's own documents, where Debian looks for them.
set(skarrow_changelog ${PROJECT_BINARY_DIR}/dist/changelog)
configure_file(dist/changelog ${skarrow_changelog} COPYONLY)
add_custom_command(OUTPUT ${skarrow_changelog}.gz
  COMMAND ${SKARROW_GZIP} -n -9 -f -k ${skarrow_changelog}
  DEPENDS ${skarrow_changelog}
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(skarrow_changelog ALL DEPENDS ${skarrow_changelog}.gz)
# The README too: F1 opens it where no help viewer reads manual pages.
install(FILES dist/copyright README.md ${skarrow_changelog}.gz DESTINATION ${SKARROW_DOC_DIR})
