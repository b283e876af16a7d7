# Boost's header-only libraries (Beast and Asio, for the viewer) as the
# imported target Boost::headers.
#
#   find_package(BoostHeaders REQUIRED)
#
# A native build takes them from Boost's own CMake package, which Debian's
# libboost-dev ships (Boost_DIR names another one). A cross build cannot use
# that package as it is: it lies outside the cross toolchain's root, where
# the toolchain file has find_package look, and its target names the host's
# /usr/include, which would put every host header, the C library's among
# them, before the cross compiler's own. There the host's headers are
# reached through a folder of the build tree that holds a link to the
# host's boost/ and nothing else (BoostHeaders_INCLUDE_DIR names another
# folder that holds boost/).
include(FindPackageHandleStandardArgs)

if(NOT CMAKE_CROSSCOMPILING)
  find_package(Boost CONFIG QUIET)
  if(Boost_FOUND)
    set(BoostHeaders_VERSION ${Boost_VERSION})
  endif()
  find_package_handle_standard_args(BoostHeaders
    REQUIRED_VARS Boost_DIR Boost_FOUND
    VERSION_VAR BoostHeaders_VERSION
    REASON_FAILURE_MESSAGE "install libboost-dev (Debian), or set Boost_DIR to the folder of a BoostConfig.cmake")
  return()
endif()

find_path(BoostHeaders_INCLUDE_DIR boost/beast.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
          DOC "The host's folder that holds Boost's headers, for the cross build")
if(BoostHeaders_INCLUDE_DIR AND EXISTS ${BoostHeaders_INCLUDE_DIR}/boost/version.hpp)
  file(STRINGS ${BoostHeaders_INCLUDE_DIR}/boost/version.hpp _boost_version_line REGEX "^#define BOOST_VERSION [0-9]+$")
  string(REGEX REPLACE "^#define BOOST_VERSION ([0-9]+)$" "\\1" _boost_version "${_boost_version_line}")
  math(EXPR _boost_major "${_boost_version} / 100000")
  math(EXPR _boost_minor "${_boost_version} / 100 % 1000")
  math(EXPR _boost_patch "${_boost_version} % 100")
  set(BoostHeaders_VERSION ${_boost_major}.${_boost_minor}.${_boost_patch})
endif()
find_package_handle_standard_args(BoostHeaders
  REQUIRED_VARS BoostHeaders_INCLUDE_DIR
  VERSION_VAR BoostHeaders_VERSION
  REASON_FAILURE_MESSAGE "install libboost-dev (Debian), or set BoostHeaders_INCLUDE_DIR")

if(BoostHeaders_FOUND AND NOT TARGET Boost::headers)
  set(_boost_link_folder ${CMAKE_BINARY_DIR}/boost_headers)
  file(MAKE_DIRECTORY ${_boost_link_folder})
  file(CREATE_LINK ${BoostHeaders_INCLUDE_DIR}/boost ${_boost_link_folder}/boost SYMBOLIC)
  add_library(Boost::headers INTERFACE IMPORTED)
  # As Boost's own package sets it: no library named by #pragma comment.
  set_target_properties(Boost::headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_boost_link_folder}
                                                  INTERFACE_COMPILE_DEFINITIONS BOOST_ALL_NO_LIB)
endif()
