# Runs the test binary TEST with ORVA_CPU=PATH when the machine has that vector path (as PATHS, the
# cpu_paths tool, reports); otherwise prints a line the test's SKIP_REGULAR_EXPRESSION matches.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${PATHS} OUTPUT_VARIABLE have RESULT_VARIABLE rc)
string(REPLACE "\n" ";" have "${have}")
if(NOT rc EQUAL 0 OR NOT PATH IN_LIST have)
    message("vector path ${PATH} not available on this machine")
    return()
endif()
set(ENV{ORVA_CPU} ${PATH})
execute_process(COMMAND ${TEST} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${TEST} failed on the ${PATH} path")
endif()
