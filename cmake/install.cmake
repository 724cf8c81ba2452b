# What `cmake --install` puts in place, and the Debian package that CPack
# makes of it: the three programs, their manual page, the copyright file and
# the changelog. Whatever the build's style, piclog is installed in style 1.
include(GNUInstallDirs)

install(TARGETS ${piclog_installed} piclog-combined piclog-macro
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page and the changelog go out compressed as Debian wants them:
# gzip -9n, no name or time stamp inside, so the same page gives the same
# bytes. The two other programs' pages are links to piclog's, which covers
# all three.
set(piclog_dist ${PROJECT_BINARY_DIR}/dist)
add_custom_command(OUTPUT ${piclog_dist}/piclog.1.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${piclog_dist}
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/man/piclog.1 > ${piclog_dist}/piclog.1.gz
  COMMAND ${CMAKE_COMMAND} -E create_symlink piclog.1.gz ${piclog_dist}/piclog-combined.1.gz
  COMMAND ${CMAKE_COMMAND} -E create_symlink piclog.1.gz ${piclog_dist}/piclog-macro.1.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/man/piclog.1
  VERBATIM)
add_custom_command(OUTPUT ${piclog_dist}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${piclog_dist}
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/pkg/changelog > ${piclog_dist}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/pkg/changelog
  VERBATIM)
add_custom_target(piclog_dist ALL
  DEPENDS ${piclog_dist}/piclog.1.gz ${piclog_dist}/changelog.gz)
install(FILES ${piclog_dist}/piclog.1.gz ${piclog_dist}/piclog-combined.1.gz
              ${piclog_dist}/piclog-macro.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME piclog)
set(CPACK_PACKAGE_VENDOR "the piclog authors")
set(CPACK_PACKAGE_CONTACT "piclog maintainers <piclog@example.org>")

# The copyright file in Debian's machine-readable form, its licence text
# taken from LICENSE (past its title and copyright lines), one space in
# front of each line and " ." for an empty one.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE piclog_license_lines)
list(FILTER piclog_license_lines EXCLUDE REGEX "^(MIT License|Copyright .*)$")
set(piclog_license_text "")
foreach(line IN LISTS piclog_license_lines)
  if(line STREQUAL "")
    if(piclog_license_text STREQUAL "")
      continue()
    endif()
    set(line ".")
  endif()
  string(APPEND piclog_license_text " ${line}\n")
endforeach()
string(REGEX REPLACE "\n$" "" piclog_license_text "${piclog_license_text}")
configure_file(${PROJECT_SOURCE_DIR}/pkg/copyright.in ${piclog_dist}/copyright @ONLY)
install(FILES ${piclog_dist}/copyright ${piclog_dist}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The kinds as the package names them come from the program's own table,
# one row of src/common/kinds.cc each: {"NAME", "Label", {patterns}, ...}.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/common/kinds.cc piclog_kind_rows REGEX "^\t\\{\"[^\"]+\", \"[A-Za-z]+\", \\{")
# Named as a sentence, "A, B and C", in lines of at most 72 columns.
set(piclog_kind_names "Its kinds:")
set(piclog_kind_line 10)
list(LENGTH piclog_kind_rows piclog_kind_count)
set(piclog_kind_at 0)
foreach(row IN LISTS piclog_kind_rows)
  string(REGEX REPLACE "^\t\\{\"([^\"]+)\".*" "\\1" name "${row}")
  math(EXPR piclog_kind_at "${piclog_kind_at} + 1")
  math(EXPR piclog_kind_left "${piclog_kind_count} - ${piclog_kind_at}")
  if(piclog_kind_left EQUAL 0)
    set(word "and ${name}.")
  elseif(piclog_kind_left EQUAL 1)
    set(word "${name}")
  else()
    set(word "${name},")
  endif()
  string(LENGTH "${word}" word_length)
  math(EXPR piclog_kind_line "${piclog_kind_line} + 1 + ${word_length}")
  if(piclog_kind_line GREATER 72)
    string(APPEND piclog_kind_names "\n${word}")
    set(piclog_kind_line ${word_length})
  else()
    string(APPEND piclog_kind_names " ${word}")
  endif()
endforeach()
if(piclog_kind_count LESS 3)
  message(FATAL_ERROR "src/common/kinds.cc: the table of kinds was not found")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "catalogue the pictures of a directory by their headers")
set(CPACK_PACKAGE_DESCRIPTION
    "piclog reads the header of every picture file in the current directory\n\
and lists each one sorted by name with its width, height, colours, date and\n\
size, on the screen a page at a time or into a report file.\n\
${piclog_kind_names}\n\
piclog writes one section per kind, piclog-combined one list of all kinds,\n\
and piclog-macro one line per picture shaped by a template of its own.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
# Past the strip, the sections that only name the compiler go too.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_strip.cmake)
set(CPACK_PICLOG_STRIP ${CMAKE_STRIP})

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The package's dependencies are read off the built programs when the tools for
# that are there (packages dpkg-dev and file); otherwise they are the C and C++
# runtime libraries that every build of piclog links.
find_program(PICLOG_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(PICLOG_FILE file)
mark_as_advanced(PICLOG_DPKG_SHLIBDEPS PICLOG_FILE)
if(PICLOG_DPKG_SHLIBDEPS AND PICLOG_FILE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
endif()

include(CPack)
