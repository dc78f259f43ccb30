# The installed layout: the programs in bin/, our encoder library in a private library folder,
# the desktop entry, icons, metainfo and man pages. Every install rule of the project lives
# here; the top-level CMakeLists includes this file once every installed target exists.
include(GNUInstallDirs)

set(SONORIA_APP_ID com.quillory.Sonoria)
# liblame_enc.so is ours alone, not a library for other programs: it stays off the system's
# library path.
set(SONORIA_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/sonoria)
# Packaging documents go to the package's own folder, whatever the project's name.
set(SONORIA_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/sonoria)

# The loader looks in the private folder first, relative to the executable's folder, so an
# installed tree works under any prefix or DESTDIR; the build tree keeps the library beside
# the executables.
file(RELATIVE_PATH private_from_bin ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_LIBDIR}/sonoria)
target_compile_definitions(sonoria_engine
  PRIVATE SONORIA_PRIVATE_LIBRARY_FOLDER="${private_from_bin}")

# Programs. The window joins them once its target exists.
foreach(program sonoria sonoria-batch)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(TARGETS lame_enc LIBRARY DESTINATION ${SONORIA_PRIVATE_LIBDIR})

# Icons: the scalable drawing and PNG sizes rendered from it for the hicolor theme.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(icon_svg ${PROJECT_SOURCE_DIR}/resources/${SONORIA_APP_ID}.svg)
set(generated_files)
foreach(size 16 24 32 48 64 128 256)
  set(png ${PROJECT_BINARY_DIR}/resources/${SONORIA_APP_ID}-${size}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/resources
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${icon_svg}
    DEPENDS ${icon_svg} VERBATIM)
  list(APPEND generated_files ${png})
  install(FILES ${png} RENAME ${SONORIA_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)

# Desktop entry and the software centre's metainfo.
install(FILES resources/${SONORIA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES resources/${SONORIA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)

# Man pages carry the version and are installed compressed, without a time stamp in the
# archive (the same source gives the same file).
find_program(GZIP gzip REQUIRED)
foreach(page sonoria.1 sonoria-batch.1)
  configure_file(resources/man/${page}.in ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
  set(gz ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${GZIP} -9nkf ${PROJECT_BINARY_DIR}/man/${page}
    DEPENDS ${PROJECT_BINARY_DIR}/man/${page} VERBATIM)
  list(APPEND generated_files ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The package's documents: its copyright notice and its release history (newest first, in
# Debian's changelog form, compressed as Debian keeps it).
install(FILES resources/doc/copyright DESTINATION ${SONORIA_DOCDIR})
set(changelog_gz ${PROJECT_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/doc
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/resources/doc/changelog
          ${PROJECT_BINARY_DIR}/doc/changelog
  COMMAND ${GZIP} -9nf ${PROJECT_BINARY_DIR}/doc/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/resources/doc/changelog VERBATIM)
list(APPEND generated_files ${changelog_gz})
install(FILES ${changelog_gz} DESTINATION ${SONORIA_DOCDIR})

add_custom_target(sonoria_install_files ALL DEPENDS ${generated_files})

# Everything an install needs built: scripts/package builds only this (see cmake/Package.cmake).
add_custom_target(sonoria_installable)
add_dependencies(sonoria_installable sonoria_install_files lame_enc)
foreach(program sonoria sonoria-batch)
  if(TARGET ${program})
    add_dependencies(sonoria_installable ${program})
  endif()
endforeach()
