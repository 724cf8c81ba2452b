# What `cmake --install` puts in place, and the Debian package that CPack
# makes of it: the program and its manual page, nothing else.
include(GNUInstallDirs)

install(TARGETS piclog RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/piclog.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME piclog)
set(CPACK_PACKAGE_VENDOR "piclog maintainers")
set(CPACK_PACKAGE_CONTACT "piclog maintainers <piclog@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "catalogue the GIF, PCX and PUZ pictures of a directory")
set(CPACK_PACKAGE_DESCRIPTION
    "piclog reads the fixed header of every GIF, PCX and PUZ file in the current\n\
directory and lists each one sorted by name with its width, height, colours,\n\
date and size, on the screen a page at a time or into a report file.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The package's dependencies are read off the built program when the tool for
# that is there (package dpkg-dev); otherwise they are the C and C++ runtime
# libraries that every build of piclog links.
find_program(PICLOG_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(PICLOG_DPKG_SHLIBDEPS)
if(PICLOG_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()

include(CPack)
