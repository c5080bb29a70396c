# A configure with no change leaves a target's resource stub as it is (a
# rewritten stub would compile and re-link the program on the next build);
# a changed resource file rewrites it.
#
#   cmake -DRESOURCES=Resources.cmake -DWORK=FOLDER -P ResourceStubTest.cmake
if(NOT RESOURCES OR NOT WORK)
    message(FATAL_ERROR "usage: cmake -DRESOURCES=FILE -DWORK=FOLDER -P ResourceStubTest.cmake")
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/src")
file(WRITE "${WORK}/src/first.rsrc" "first")
file(WRITE "${WORK}/src/second.rsrc" "second")
file(WRITE "${WORK}/src/CMakeLists.txt"
    "cmake_minimum_required(VERSION 3.20)\n"
    "project(stub NONE)\n"
    "include(\"${RESOURCES}\")\n"
    "add_custom_target(app)\n"
    "verdan_add_resources(app \${RSRC})\n")
set(stub "${WORK}/build/app_resources.c")

function(configure rsrc)
    execute_process(COMMAND "${CMAKE_COMMAND}" -S "${WORK}/src" -B "${WORK}/build" -DRSRC=${rsrc}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "configure failed: ${output}")
    endif()
endfunction()

# Marks the stub with a time no write can give it.
function(age_stub)
    execute_process(COMMAND touch -d "2000-01-01 00:00:00 UTC" "${stub}" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "cannot set the stub's time")
    endif()
endfunction()

function(expect_stub rsrc year)
    file(READ "${stub}" text)
    if(NOT text MATCHES "\\.incbin \\\\\"${WORK}/src/${rsrc}\\\\\"")
        message(FATAL_ERROR "the stub does not take ${rsrc}:\n${text}")
    endif()
    file(TIMESTAMP "${stub}" stamp "%Y" UTC)
    if(year STREQUAL "kept" AND NOT stamp STREQUAL "2000")
        message(FATAL_ERROR "a configure with no change rewrote the stub (${stamp})")
    endif()
    if(year STREQUAL "new" AND stamp STREQUAL "2000")
        message(FATAL_ERROR "a configure with a new resource file left the stub as it was")
    endif()
endfunction()

configure(first.rsrc)
expect_stub(first.rsrc new)
age_stub()
configure(first.rsrc)
expect_stub(first.rsrc kept)
configure(second.rsrc)
expect_stub(second.rsrc new)
file(REMOVE_RECURSE "${WORK}")
