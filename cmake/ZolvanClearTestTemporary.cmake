# cmake -DFOLDER=<folder> -P ZolvanClearTestTemporary.cmake: CTest's set-up
# of the test programs' temporary folders (tests/common/test_working_folder.cpp).
# Makes FOLDER and removes from it what programs that no longer run left
# behind: a folder zolvan_test_<process id>_* of a process that has ended,
# and anything else. The folders of programs still running (another CTest
# in the same build folder) stay.
if(NOT FOLDER)
  message(FATAL_ERROR "FOLDER not given")
endif()
file(MAKE_DIRECTORY "${FOLDER}")
file(GLOB entries LIST_DIRECTORIES true "${FOLDER}/*")
foreach(entry IN LISTS entries)
  get_filename_component(name "${entry}" NAME)
  if(name MATCHES "^zolvan_test_([0-9]+)_")
    # (The process id is read once the match has set it.)
    if(EXISTS "/proc/${CMAKE_MATCH_1}")
      continue()
    endif()
  endif()
  file(REMOVE_RECURSE "${entry}")
endforeach()
