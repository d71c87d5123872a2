# Run by `cmake --install` before it puts any file in place: notes which of
# the folders it is about to fill (and their parents) are not there yet, so
# that make uninstall removes those once they are empty, and no other: a
# folder that was there before the install stays, empty or not.
#   SAPIENTA_INSTALL_FOLDERS  the folders files go to, relative to the prefix
#   SAPIENTA_FOLDERS_RECORD   where to note them (beside install_manifest.txt)
# The record's first line is the DESTDIR it holds for; then one folder a line,
# as the manifest names files (without DESTDIR).
set(_root "$ENV{DESTDIR}")
set(_made "")
# An earlier install into the same root made some of them: still ours.
if(EXISTS "${SAPIENTA_FOLDERS_RECORD}")
  file(STRINGS "${SAPIENTA_FOLDERS_RECORD}" _earlier)
  list(POP_FRONT _earlier _earlier_root)
  if(_earlier_root STREQUAL "destdir=${_root}")
    foreach(_dir IN LISTS _earlier)
      if(IS_DIRECTORY "${_root}${_dir}")
        list(APPEND _made "${_dir}")
      endif()
    endforeach()
  endif()
endif()
foreach(_folder IN LISTS SAPIENTA_INSTALL_FOLDERS)
  if(IS_ABSOLUTE "${_folder}")
    set(_dir "${_folder}")
  else()
    set(_dir "${CMAKE_INSTALL_PREFIX}/${_folder}")
  endif()
  cmake_path(NORMAL_PATH _dir)
  string(REGEX REPLACE "(.)/$" "\\1" _dir "${_dir}")
  while(NOT _dir STREQUAL "/" AND NOT IS_DIRECTORY "${_root}${_dir}")
    list(APPEND _made "${_dir}")
    cmake_path(GET _dir PARENT_PATH _dir)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES _made)
list(PREPEND _made "destdir=${_root}")
list(JOIN _made "\n" _text)
file(WRITE "${SAPIENTA_FOLDERS_RECORD}" "${_text}\n")
