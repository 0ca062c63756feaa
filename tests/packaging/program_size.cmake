# The Windows program as its package carries it (stripped the way
# scripts/package-msi.sh strips it) stays within its size budget.
#   cmake -DPROGRAM=<velquora.exe> -DSTRIP=<strip> -DWORK=<folder> -DLIMIT=<bytes> -P program_size.cmake
file(MAKE_DIRECTORY "${WORK}")
set(stripped "${WORK}/velquora.exe")
execute_process(COMMAND "${STRIP}" --strip-unneeded -o "${stripped}" "${PROGRAM}" RESULT_VARIABLE stripped_rc)
if(NOT stripped_rc EQUAL 0)
  message(FATAL_ERROR "${STRIP} could not strip ${PROGRAM}")
endif()
file(SIZE "${stripped}" size)
message(STATUS "The stripped velquora.exe has ${size} bytes, of at most ${LIMIT}")
if(size GREATER LIMIT)
  message(FATAL_ERROR "The stripped velquora.exe has ${size} bytes, more than ${LIMIT}")
endif()
