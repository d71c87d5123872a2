# make uninstall: removes every file that the last `cmake --install` of this
# build tree put in place (its install_manifest.txt), under DESTDIR if set,
# then its documentation folder once that is empty.
#   cmake -DMANIFEST=<build>/install_manifest.txt -P SapientaUninstall.cmake
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is missing (make install writes it)")
endif()
file(STRINGS "${MANIFEST}" _files)
set(_folders "")
foreach(_file IN LISTS _files)
  set(_path "$ENV{DESTDIR}${_file}")
  if(EXISTS "${_path}" OR IS_SYMLINK "${_path}")
    message(STATUS "Removing ${_path}")
    file(REMOVE "${_path}")
  endif()
  # The documentation folder is the program's own: it goes too once empty.
  # Shared folders (bin, share/icons/hicolor/...) stay.
  if(_path MATCHES "^(.*/share/doc/sapienta)/")
    set(_own "${CMAKE_MATCH_1}")
    get_filename_component(_dir "${_path}" DIRECTORY)
    cmake_path(IS_PREFIX _own "${_dir}" _inside)
    while(_inside)
      list(APPEND _folders "${_dir}")
      get_filename_component(_dir "${_dir}" DIRECTORY)
      cmake_path(IS_PREFIX _own "${_dir}" _inside)
    endwhile()
  endif()
endforeach()
list(REMOVE_DUPLICATES _folders)
# Deepest first, so a parent is empty by the time it comes.
list(SORT _folders ORDER DESCENDING)
foreach(_dir IN LISTS _folders)
  file(GLOB _left LIST_DIRECTORIES true "${_dir}/*" "${_dir}/.*")
  if(IS_DIRECTORY "${_dir}" AND NOT _left)
    file(REMOVE_RECURSE "${_dir}")
  endif()
endforeach()
