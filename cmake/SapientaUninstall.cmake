# make uninstall: removes every file that the last `cmake --install` of this
# build tree put in place (its install_manifest.txt), under DESTDIR if set,
# then the folders that install made (install_folders.txt beside it, written
# by SapientaInstallFolders.cmake) once they are empty. A folder that was
# there before the install stays.
#   cmake -DMANIFEST=<build>/install_manifest.txt -P SapientaUninstall.cmake
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is missing (make install writes it)")
endif()
file(STRINGS "${MANIFEST}" _files)
foreach(_file IN LISTS _files)
  set(_path "$ENV{DESTDIR}${_file}")
  if(EXISTS "${_path}" OR IS_SYMLINK "${_path}")
    message(STATUS "Removing ${_path}")
    file(REMOVE "${_path}")
  endif()
endforeach()

get_filename_component(_build "${MANIFEST}" DIRECTORY)
set(_record "${_build}/install_folders.txt")
if(NOT EXISTS "${_record}")
  return()
endif()
file(STRINGS "${_record}" _folders)
list(POP_FRONT _folders _root)
if(NOT _root STREQUAL "destdir=$ENV{DESTDIR}")
  string(REPLACE "destdir=" "" _root "${_root}")
  message(WARNING "The folders the install made are under DESTDIR=\"${_root}\", not \"$ENV{DESTDIR}\": they stay")
  return()
endif()
# Deepest first, so a parent is empty by the time it comes.
list(SORT _folders ORDER DESCENDING)
foreach(_dir IN LISTS _folders)
  set(_path "$ENV{DESTDIR}${_dir}")
  if(NOT IS_DIRECTORY "${_path}" OR IS_SYMLINK "${_path}")
    continue()
  endif()
  file(GLOB _left LIST_DIRECTORIES true "${_path}/*" "${_path}/.*")
  if(NOT _left)
    message(STATUS "Removing ${_path}/")
    file(REMOVE_RECURSE "${_path}")
  endif()
endforeach()
file(REMOVE "${_record}")
