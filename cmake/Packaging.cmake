# What "cmake --install" puts where, and the packages CPack makes of it:
#
#   Linux:   bin/           Varnock, Tollwen, clustertool
#            share/man/man1 their manual pages (cmake/ManPages.cmake)
#            share/bash-completion/completions/clustertool,
#            share/zsh/vendor-completions/_clustertool,
#            share/fish/vendor_completions.d/clustertool.fish
#                           clustertool's shell completions (cmake/Completions.cmake)
#            share/doc/cluster-tools  README.md, LICENSE, and docs/ (the
#                           documents README links to, and its picture)
#   Windows: Varnock.exe, Tollwen.exe, clustertool.exe, README.txt and
#            LICENSE.txt (CR LF line ends), side by side, and docs/ (the
#            documents with CR LF line ends, and the picture)
#
# Everything the packages hold is in the component Runtime; the packages
# take that component alone, so no install rule of a test, a benchmark or
# GoogleTest can reach them. The .deb and the .tar.gz add the component
# Debian: the copyright and changelog files that Debian wants in share/doc.
#
#   cpack --config BUILD/CPackConfig.cmake -G DEB|TGZ|ZIP -B BUILD/packages
set(CLUSTER_TOOLS_PACKAGE cluster-tools)
# The project has no mail address of its own yet; .invalid never delivers.
set(CLUSTER_TOOLS_MAINTAINER "The Cluster tools authors <authors@cluster-tools.invalid>" CACHE STRING
    "The packages' maintainer, as Name <address>")

if(WIN32)
  set(CLUSTER_TOOLS_BINDIR .)
  set(CLUSTER_TOOLS_DOCDIR .)
else()
  # GNUInstallDirs names the documentation folder after the project; the
  # package's name is the one users look for. A DOCDIR given is kept.
  if("$CACHE{CMAKE_INSTALL_DOCDIR}" STREQUAL "")
    set(CMAKE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CLUSTER_TOOLS_PACKAGE})
  endif()
  set(CLUSTER_TOOLS_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(CLUSTER_TOOLS_DOCDIR ${CMAKE_INSTALL_DOCDIR})
endif()

install(TARGETS Varnock Tollwen clustertool RUNTIME DESTINATION ${CLUSTER_TOOLS_BINDIR} COMPONENT Runtime)

# The documents that README links to (every docs/*.md), in docs/ beside it,
# so that its links hold where it is installed.
file(GLOB CLUSTER_TOOLS_DOCS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${PROJECT_SOURCE_DIR}/docs/viewer.png DESTINATION ${CLUSTER_TOOLS_DOCDIR}/docs COMPONENT Runtime)

if(WIN32)
  set(texts)
  foreach(text README.md LICENSE)
    get_filename_component(name ${text} NAME_WE)
    set(copy ${PROJECT_BINARY_DIR}/${name}.txt)
    add_custom_command(OUTPUT ${copy}
      COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/${text} -DOUTPUT=${copy}
              -P ${PROJECT_SOURCE_DIR}/cmake/CrlfText.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/${text} ${PROJECT_SOURCE_DIR}/cmake/CrlfText.cmake
      VERBATIM)
    list(APPEND texts ${copy})
  endforeach()
  set(documents)
  foreach(document IN LISTS CLUSTER_TOOLS_DOCS)
    get_filename_component(name ${document} NAME)
    set(copy ${PROJECT_BINARY_DIR}/docs/${name})
    add_custom_command(OUTPUT ${copy}
      COMMAND ${CMAKE_COMMAND} -DSOURCE=${document} -DOUTPUT=${copy} -P ${PROJECT_SOURCE_DIR}/cmake/CrlfText.cmake
      DEPENDS ${document} ${PROJECT_SOURCE_DIR}/cmake/CrlfText.cmake
      VERBATIM)
    list(APPEND documents ${copy})
  endforeach()
  add_custom_target(windows_texts ALL DEPENDS ${texts} ${documents})
  install(FILES ${texts} DESTINATION ${CLUSTER_TOOLS_DOCDIR} COMPONENT Runtime)
  install(FILES ${documents} DESTINATION ${CLUSTER_TOOLS_DOCDIR}/docs COMPONENT Runtime)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
          DESTINATION ${CLUSTER_TOOLS_DOCDIR} COMPONENT Runtime)
  install(FILES ${CLUSTER_TOOLS_DOCS} DESTINATION ${CLUSTER_TOOLS_DOCDIR}/docs COMPONENT Runtime)

  # Debian's copyright file, in its machine-readable form, holding LICENSE.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  string(REGEX REPLACE "\n+$" "" license "${license}")
  string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" holder "${license}")
  set(holder "${CMAKE_MATCH_1}")
  # The terms are the text from "Permission" on: no title, no copyright line.
  string(FIND "${license}" "Permission " start)
  string(SUBSTRING "${license}" ${start} -1 terms)
  string(REGEX REPLACE "\n\n" "\n.\n" terms "${terms}")
  string(REGEX REPLACE "\n" "\n " terms "${terms}")
  file(WRITE ${PROJECT_BINARY_DIR}/debian/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${CLUSTER_TOOLS_PACKAGE}

Files: *
Copyright: ${holder}
License: Expat
 ${terms}
")

  # Debian's changelog of a native package: this version, dated by the last
  # commit (or SOURCE_DATE_EPOCH), compressed as the manual pages are.
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  if(epoch STREQUAL "")
    execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  set(given_epoch "$ENV{SOURCE_DATE_EPOCH}")
  if(epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})  # string(TIMESTAMP) reads it
  endif()
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${given_epoch}")
  if(given_epoch STREQUAL "")
    unset(ENV{SOURCE_DATE_EPOCH})
  endif()
  set(changelog ${PROJECT_BINARY_DIR}/debian/changelog)
  file(WRITE ${changelog}
"${CLUSTER_TOOLS_PACKAGE} (${PROJECT_VERSION}) unstable; urgency=medium

  * Version ${PROJECT_VERSION} of Varnock, Tollwen and clustertool.

 -- ${CLUSTER_TOOLS_MAINTAINER}  ${date}
")
  if(GZIP_PROGRAM)
    execute_process(COMMAND ${GZIP_PROGRAM} -9n -c ${changelog} OUTPUT_FILE ${changelog}.gz)
    string(APPEND changelog .gz)
  endif()
  install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${changelog} DESTINATION ${CLUSTER_TOOLS_DOCDIR}
          COMPONENT Debian EXCLUDE_FROM_ALL)
endif()

set(CPACK_PACKAGE_NAME ${CLUSTER_TOOLS_PACKAGE})
set(CPACK_PACKAGE_VENDOR "The Cluster tools authors")
set(CPACK_PACKAGE_CONTACT ${CLUSTER_TOOLS_MAINTAINER})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "unpack and rebuild archives of resource cluster files")
set(CPACK_PACKAGE_DESCRIPTION "\
Console tools for a data archive in which resources are stored together in
cluster files, described by a resource index (a RIF file).
Varnock copies every resource of the matching cluster files into a file of
its own; Tollwen expands the run-length coded samples of speech cluster
files into plain WAVE files; clustertool lists and checks archives and
speech clusters, and rebuilds them with replaced resources or samples.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Runtime;/")
set(CPACK_SOURCE_GENERATOR "")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${CLUSTER_TOOLS_PACKAGE}-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR})
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME ${CLUSTER_TOOLS_PACKAGE}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

# Read by cpack for each package: the extra component of the DEB and the
# TGZ, and the time stamp of every file in the packages from the last commit.
set(CLUSTER_TOOLS_DOCUMENTED_PROJECTS "${CPACK_INSTALL_CMAKE_PROJECTS};${PROJECT_BINARY_DIR};${PROJECT_NAME};Debian;/")
configure_file(${PROJECT_SOURCE_DIR}/cmake/CPackProjectConfig.cmake.in
               ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)

include(CPack)
