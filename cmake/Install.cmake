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
# A stripped install (the package's) also drops the compilers' notes in .comment, as Debian's
# own packages do: the C library's start files bring them in even with -fno-ident.
set(stripped_files)
foreach(program sonoria sonoria-batch)
  if(TARGET ${program})
    list(APPEND stripped_files ${CMAKE_INSTALL_BINDIR}/${program})
  endif()
endforeach()
list(APPEND stripped_files ${SONORIA_PRIVATE_LIBDIR}/liblame_enc.so)
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(file ${stripped_files})
      set(path \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${file}\")
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"\${path}\"
                      RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"cannot remove .comment from \${path}\")
      endif()
    endforeach()
  endif()")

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

# Desktop entry and the software centre's metainfo. The metainfo takes the home page from the
# project, and shows resources/screenshots/main-window.png only once it is published: a
# software centre must not be sent to an address nobody serves.
install(FILES resources/${SONORIA_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
set(SONORIA_SCREENSHOT_URL "" CACHE STRING
    "Where resources/screenshots/main-window.png is published; empty leaves it out")
set(SONORIA_METAINFO_SCREENSHOTS "")
if(SONORIA_SCREENSHOT_URL)
  string(CONCAT SONORIA_METAINFO_SCREENSHOTS
    "  <screenshots>\n"
    "    <screenshot type=\"default\">\n"
    "      <caption>The list of recordings to convert, three of them selected</caption>\n"
    "      <image type=\"source\" width=\"1200\" height=\"800\">${SONORIA_SCREENSHOT_URL}</image>\n"
    "    </screenshot>\n"
    "  </screenshots>\n")
endif()
set(SONORIA_METAINFO ${PROJECT_BINARY_DIR}/resources/${SONORIA_APP_ID}.metainfo.xml)
configure_file(resources/${SONORIA_APP_ID}.metainfo.xml.in ${SONORIA_METAINFO} @ONLY)
install(FILES ${SONORIA_METAINFO} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)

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
# What lintian reports of the package that was looked at and is right as it is.
install(FILES resources/doc/lintian-overrides RENAME sonoria
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides)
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
