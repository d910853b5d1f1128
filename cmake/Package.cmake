# The Debian package: `cpack` in a build folder (scripts/package.sh) packs what
# `cmake --install` installs, under /usr, with the fields the distribution's
# tools check.

# The package's documents, where every package keeps them.
set(tvrn2_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/tvrn2)
configure_file(${PROJECT_SOURCE_DIR}/data/package/changelog.in ${CMAKE_CURRENT_BINARY_DIR}/package/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/package/changelog.gz
  COMMAND ${TVRN2_GZIP} -9 -n -f -k ${CMAKE_CURRENT_BINARY_DIR}/package/changelog
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/package/changelog
  COMMENT "Compressing the package's change log")
add_custom_target(tvrn2_package_docs ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/package/changelog.gz)
install(FILES ${PROJECT_SOURCE_DIR}/data/package/copyright ${CMAKE_CURRENT_BINARY_DIR}/package/changelog.gz
  DESTINATION ${tvrn2_doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tvrn2)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the tvrn2 developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "download the network installer and prove it intact")
# Each line of the long description is one of the control file's own (no
# semicolons: CMake would read them as list separators).
set(CPACK_PACKAGE_DESCRIPTION
  "tvrn2 is a single-window desktop tool. Its window shows the maker's home\n"
  "page in an embedded web browser with an address line. One button sends the\n"
  "browser to the download server for the XP Service Pack 2 network installer,\n"
  "and the window then watches the download folder. Once the whole file is\n"
  "there, the program proves it intact by its size and MD5 digest. A file\n"
  "that fails the check is deleted.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "tvrn2 developers <maintainers@tvrn2.example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tvrn2.example.org/")
# The dependencies are the libraries the program and its own libraries link,
# as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
