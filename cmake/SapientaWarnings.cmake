# The warnings every target of ours builds with; SAPIENTA_WERROR (on in CI)
# makes them errors. Set per target, so nothing leaks into code we only use.
function(sapienta_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
    -Wdouble-promotion -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough)
  if(SAPIENTA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
