# Release builds (make package, make bench) take Debian's build flags with
# every hardening feature on, as a Debian package build would: stack
# protector, _FORTIFY_SOURCE, full RELRO with BIND_NOW (GCC makes PIE by
# default here). dpkg-buildflags also honours DEB_CXXFLAGS_APPEND and the like.
find_program(SAPIENTA_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT SAPIENTA_DPKG_BUILDFLAGS)
  message(WARNING "dpkg-buildflags not found (dpkg-dev): this Release build is not hardened")
  return()
endif()
foreach(_kind CXXFLAGS CPPFLAGS LDFLAGS)
  # Run from the source tree, whose path -ffile-prefix-map then maps to ".".
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${SAPIENTA_DPKG_BUILDFLAGS} --get ${_kind}
                  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                  OUTPUT_VARIABLE _flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(_flags UNIX_COMMAND "${_flags}")
  set(_deb_${_kind} ${_flags})
endforeach()
# Debian's -O2 in place of CMake's -O3; assertions stay off.
set(CMAKE_CXX_FLAGS_RELEASE "-DNDEBUG")
# A build tree outside the source tree maps to "." as well, so the build-id
# does not depend on where the tree is.
add_compile_options(${_deb_CXXFLAGS} ${_deb_CPPFLAGS} -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
add_link_options(${_deb_LDFLAGS})
message(STATUS "Release flags from dpkg-buildflags: ${_deb_CXXFLAGS} ${_deb_CPPFLAGS} ${_deb_LDFLAGS}")
