# Helpers that make a new target a few lines. Every test is labelled with the
# top-level folder it lives in, so `ctest -L ide` runs one area.

function(verdan_area_of out)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(REGEX REPLACE "/.*" "" area "${rel}")
    set(${out} ${area} PARENT_SCOPE)
endfunction()

# add_kit_library(name [STATIC|SHARED] SOURCES ... [LIBS ...] [INCLUDE dirs...])
function(add_kit_library name)
    cmake_parse_arguments(A "STATIC;SHARED" "" "SOURCES;LIBS;INCLUDE" ${ARGN})
    set(kind SHARED)
    if(A_STATIC)
        set(kind STATIC)
    endif()
    add_library(${name} ${kind} ${A_SOURCES})
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${name}
        LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib
        ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
    if(A_INCLUDE)
        target_include_directories(${name} PUBLIC ${A_INCLUDE})
    endif()
    if(A_LIBS)
        target_link_libraries(${name} PUBLIC ${A_LIBS})
    endif()
endfunction()

# add_program(name SOURCES ... [LIBS ...]): executables land in build/bin.
function(add_program name)
    cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${A_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
    if(A_LIBS)
        target_link_libraries(${name} PRIVATE ${A_LIBS})
    endif()
endfunction()

# add_add_on(name SOURCES ... [LIBS ...]): a loadable module (.so) in build/add-ons.
function(add_add_on name)
    cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} MODULE ${A_SOURCES})
    set_target_properties(${name} PROPERTIES PREFIX ""
        LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/add-ons)
    if(A_LIBS)
        target_link_libraries(${name} PRIVATE ${A_LIBS})
    endif()
endfunction()

# add_unit_tests(name SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s] [SERIAL])
# One gtest executable; each test case becomes its own CTest test labelled with
# the area, so tests run in parallel.
function(add_unit_tests name)
    cmake_parse_arguments(A "SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    verdan_area_of(area)
    add_executable(${name} ${A_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    target_compile_definitions(${name} PRIVATE
        VERDAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        VERDAN_BINARY_DIR="${PROJECT_BINARY_DIR}"
        TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
    if(NOT A_TIMEOUT)
        set(A_TIMEOUT 300)
    endif()
    # The area label goes on the folder (ctest adds it to every test there);
    # gtest_discover_tests passes its properties through a command line that
    # splits lists, so a test's own LABELS value holds one label.
    get_property(dirLabels DIRECTORY PROPERTY LABELS)
    if(NOT area IN_LIST dirLabels)
        set_property(DIRECTORY APPEND PROPERTY LABELS ${area})
    endif()
    set(props TIMEOUT ${A_TIMEOUT})
    if(A_LABELS)
        list(REMOVE_DUPLICATES A_LABELS)
        list(LENGTH A_LABELS count)
        if(count GREATER 1)
            message(FATAL_ERROR "add_unit_tests(${name}): one extra label at most")
        endif()
        list(APPEND props LABELS ${A_LABELS})
    endif()
    if(A_SERIAL)
        list(APPEND props RUN_SERIAL TRUE)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ${props})
endfunction()

# add_bench(name SOURCES ... [LIBS ...]): Google Benchmark program in build/bench;
# built with the tree, never run by the test command.
function(add_bench name)
    cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT VERDAN_BENCHMARKS OR NOT TARGET benchmark::benchmark)
        return()
    endif()
    add_executable(${name} ${A_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
    target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark Threads::Threads)
    target_compile_definitions(${name} PRIVATE
        VERDAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        VERDAN_BINARY_DIR="${PROJECT_BINARY_DIR}")
endfunction()

# add_fuzz_target(name SOURCES ... [LIBS ...] [CORPUS dir] [RUNS n]): a libFuzzer
# program, built only with VERDAN_FUZZ (clang). A short run of it is a CTest test
# labelled "fuzz"; the custom target fuzz-all builds every one of them.
if(NOT TARGET fuzz-all)
    add_custom_target(fuzz-all)
endif()
function(add_fuzz_target name)
    cmake_parse_arguments(A "" "CORPUS;RUNS" "SOURCES;LIBS" ${ARGN})
    if(NOT VERDAN_FUZZ)
        return()
    endif()
    verdan_area_of(area)
    add_executable(${name} ${A_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${A_LIBS})
    add_dependencies(fuzz-all ${name})
    if(NOT A_RUNS)
        set(A_RUNS 20000)
    endif()
    # libFuzzer writes the inputs it finds into its first corpus folder: that
    # is one in the build tree, with the checked-in seeds read after it.
    set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
    file(MAKE_DIRECTORY ${corpus})
    if(A_CORPUS)
        list(APPEND corpus ${A_CORPUS})
    endif()
    add_test(NAME fuzz.${name}
        COMMAND ${name} -runs=${A_RUNS} -max_total_time=60 -seed=1 ${corpus})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS "${area};fuzz" TIMEOUT 240)
endfunction()

# add_sanitized_tests(...): like add_unit_tests, but also built in the sanitizer
# tree; the custom target sanitize-all builds them there.
if(NOT TARGET sanitize-all)
    add_custom_target(sanitize-all)
endif()
function(add_sanitized_tests name)
    add_unit_tests(${name} ${ARGN} LABELS sanitize)
    add_dependencies(sanitize-all ${name})
endfunction()

# verdan_add_children(): adds every direct sub-folder that has a CMakeLists.txt.
macro(verdan_add_children)
    file(GLOB _children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT _children)
    foreach(_child ${_children})
        if(IS_DIRECTORY ${_child} AND EXISTS ${_child}/CMakeLists.txt)
            add_subdirectory(${_child})
        endif()
    endforeach()
endmacro()

# verdan_add_resources(target file): resources carried in a program's ELF file.
include(${PROJECT_SOURCE_DIR}/platform/kits/yeb/storage/Resources.cmake)
