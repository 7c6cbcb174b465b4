# Installation and the Debian package: the program, its picture tool under a name of its own,
# their manual pages and the bundled guide. `cmake --install` lays them out under the prefix;
# `cpack -G DEB` in the build directory makes a package of the same files under /usr.
include(GNUInstallDirs)

install(TARGETS quorvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Installed under the program's name, so that it cannot be taken for another pcx_to_ppm.
install(PROGRAMS $<TARGET_FILE:pcx_to_ppm> DESTINATION ${CMAKE_INSTALL_BINDIR}
  RENAME quorvane-pcx-to-ppm)
install(FILES quorvane.1 tools/quorvane-pcx-to-ppm.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(QV_GUIDE_DIRECTORY ${CMAKE_INSTALL_DATADIR}/quorvane/examples)
install(FILES
  examples/GUIDE.QVF examples/GUIDE.TXT examples/GUIDE.ETF
  examples/KEYS.QVF examples/KEYS.TXT examples/KEYS.ETF examples/MAP.PCX
  DESTINATION ${QV_GUIDE_DIRECTORY})
# The guide's program link runs it.
install(PROGRAMS examples/HELLO.BAT DESTINATION ${QV_GUIDE_DIRECTORY})

# The Debian package of a library the program opens by name: dpkg-shlibdeps cannot see it
# (it is not among the binary's NEEDED entries), so it is looked up as dpkg-shlibdeps looks up
# the others, in the shlibs files of the installed packages ("libchafa 0 libchafa0 (>= 1.12.4)").
function(qv_debian_dependency soname result)
  if(NOT soname MATCHES "^(.+)\\.so\\.([0-9]+)$")
    message(FATAL_ERROR "${soname} is not a library name of the form NAME.so.VERSION")
  endif()
  set(library ${CMAKE_MATCH_1})
  set(version ${CMAKE_MATCH_2})
  file(GLOB shlibs_files /var/lib/dpkg/info/*.shlibs)
  foreach(shlibs ${shlibs_files})
    file(STRINGS ${shlibs} entries REGEX "^${library} ${version} ")
    foreach(entry ${entries})
      string(REGEX REPLACE "^${library} ${version} " "" dependency "${entry}")
      set(${result} "${dependency}" PARENT_SCOPE)
      return()
    endforeach()
  endforeach()
  # No dpkg database: the package name as Debian forms it from the library's name.
  if(library MATCHES "[0-9]$")
    set(${result} "${library}-${version}" PARENT_SCOPE)
  else()
    set(${result} "${library}${version}" PARENT_SCOPE)
  endif()
endfunction()

qv_debian_dependency(${QV_CHAFA_LIBRARY} QV_CHAFA_PACKAGE)
qv_debian_dependency(${QV_PNG_LIBRARY} QV_PNG_PACKAGE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VENDOR Tavelmoor)
set(CPACK_PACKAGE_CONTACT "Tavelmoor")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "read and author hypertext documents in the terminal")
set(CPACK_PACKAGE_DESCRIPTION
  "Quorvane Generator is a full-screen, text-mode hypertext reader and link-authoring tool: an "
  "author marks words of a plain text file as links to other lines, pictures, programs or "
  "other documents; a reader pages through the text, follows the links and searches. "
  "--check and --export-html check the links and publish a hypertext as a static web site.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
# The package holds the program without its debugging information.
set(CPACK_STRIP_FILES ON)
# The libraries of the NEEDED entries (ncursesw, the C library) come from dpkg-shlibdeps and
# are added to these two.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${QV_CHAFA_PACKAGE}, ${QV_PNG_PACKAGE}")
include(CPack)
