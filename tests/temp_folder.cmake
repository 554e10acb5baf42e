# The shared temporary folder of a test run (TMPDIR of every test).
#   cmake -DDIR=<folder> -DMODE=prepare -P temp_folder.cmake   empties it
#   cmake -DDIR=<folder> -DMODE=check -P temp_folder.cmake     fails when anything is left in it
if(MODE STREQUAL "prepare")
    file(REMOVE_RECURSE "${DIR}")
    file(MAKE_DIRECTORY "${DIR}")
else()
    file(GLOB left LIST_DIRECTORIES true "${DIR}/*")
    if(left)
        message(FATAL_ERROR "left in the temporary folder after the tests: ${left}")
    endif()
    message(STATUS "temporary folder empty: ${DIR}")
endif()
