# The Debian package, made by CPack from the install rules (cmake/Install.cmake); scripts/package
# configures a build for /usr and runs cpack.

set(SONORIA_PACKAGE_MAINTAINER "Sonoria maintainers <sonoria@quillory.com>"
    CACHE STRING "The Debian package's Maintainer field")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sonoria)
set(CPACK_PACKAGE_VENDOR "Quillory Corporation")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch converter from WAV to MP3")
set(CPACK_PACKAGE_DESCRIPTION
    "Sonoria converts many WAV recordings into constant-bit-rate MP3 files at once.
You collect recordings in a list, choose an output folder, a sampling
frequency, a channel mode and a bit rate, and convert them all with clear
progress; existing files are never overwritten.
.
The package holds the program window, sonoria, and the command-line
converter, sonoria-batch.")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SONORIA_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Dependencies come from the shared libraries the programs and our encoder library link, and
# these: Qt loads its SVG image plugin at run time (the toolbar and application icons drawn
# sharp at every scale), so no library scan finds it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Open, Open Dir and the About box's link hand files and addresses to the desktop's opener.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
# The home page, from the project's HOMEPAGE_URL.
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
# dpkg-shlibdeps runs in the package's staging root, so the private folder is given from there.
string(REGEX REPLACE "^/" "" private_in_package "${CMAKE_INSTALL_FULL_LIBDIR}/sonoria")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${private_in_package})

include(CPack)
