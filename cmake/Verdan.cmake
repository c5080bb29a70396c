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
    # A system root of its own in the build tree, never the user's.
    set_tests_properties(fuzz.${name} PROPERTIES LABELS "${area};fuzz" TIMEOUT 240
        ENVIRONMENT "VERDAN_ROOT=${CMAKE_CURRENT_BINARY_DIR}/${name}-root")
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

# 32-bit numbers as the little-endian hex attrtool stores.
function(_verdan_le32 value out)
    set(hex "")
    foreach(shift 0 8 16 24)
        math(EXPR byte "(${value} >> ${shift}) & 255" OUTPUT_FORMAT HEXADECIMAL)
        string(REPLACE "0x" "" byte "${byte}")
        string(LENGTH "${byte}" length)
        if(length LESS 2)
            set(byte "0${byte}")
        endif()
        string(APPEND hex "${byte}")
    endforeach()
    set(${out} ${hex} PARENT_SCOPE)
endfunction()

# The system's version, as its kernel reports it (release 1, version 0): the
# second record of a program's version resource with SYSTEM_VERSION.
set(VERDAN_SYSTEM_VERSION 1.0.0 CACHE INTERNAL "")
set(VERDAN_SYSTEM_VERSION_TEXT "1.0" CACHE INTERNAL "")

# One record of a version resource in hex: the five numbers (major.middle.
# minor, variety 0, internal 0) and the short and long texts, padded to 64
# and 256 bytes.
function(_verdan_version_record target version short long out)
    if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
        message(FATAL_ERROR "verdan_app_resources(${target}): VERSION is major.middle.minor")
    endif()
    set(hex "")
    foreach(number ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} 0 0)
        _verdan_le32(${number} part)
        string(APPEND hex "${part}")
    endforeach()
    foreach(pair "${short};64" "${long};256")
        list(GET pair 0 text)
        list(GET pair 1 room)
        string(LENGTH "${text}" length)
        if(NOT length LESS room)
            message(FATAL_ERROR "verdan_app_resources(${target}): version text \"${text}\" is too long")
        endif()
        string(HEX "${text}" textHex)
        math(EXPR pad "${room} - ${length}")
        string(REPEAT "00" ${pad} zeros)
        string(APPEND hex "${textHex}${zeros}")
    endforeach()
    set(${out} ${hex} PARENT_SCOPE)
endfunction()

# The app flags of launch words: single 0, multiple 1, exclusive 2 (one of
# them), background 4, argv-only 8.
function(_verdan_app_flags target out)
    set(flags 0)
    set(launch "")
    foreach(word ${ARGN})
        if(word STREQUAL "single" OR word STREQUAL "multiple" OR word STREQUAL "exclusive")
            if(launch AND NOT launch STREQUAL word)
                message(FATAL_ERROR "${target}: FLAGS names two launch kinds")
            endif()
            set(launch ${word})
            if(word STREQUAL "multiple")
                math(EXPR flags "${flags} | 1")
            elseif(word STREQUAL "exclusive")
                math(EXPR flags "${flags} | 2")
            endif()
        elseif(word STREQUAL "background")
            math(EXPR flags "${flags} | 4")
        elseif(word STREQUAL "argv-only")
            math(EXPR flags "${flags} | 8")
        else()
            message(FATAL_ERROR "${target}: unknown flag ${word}")
        endif()
    endforeach()
    set(${out} ${flags} PARENT_SCOPE)
endfunction()

# verdan_app_resources(target SIGNATURE signature
#                      [FLAGS single|multiple|exclusive|background|argv-only ...]
#                      [VERSION major.middle.minor] [SYSTEM_VERSION]
#                      [ICONS large mini] [TYPES type...] [RESOURCES file])
# An application's resources, made at build time and linked into it: 'MIMS'
# VERDAN:APP_SIG, 'APPF' VERDAN:APP_FLAGS, 'APPV' VERDAN:APP_VERSION with
# VERSION (and the system's version after it with SYSTEM_VERSION, for a
# program that shows which system it runs on), the icons ('ICON' 32x32 and 'MICN' 16x16, files of raw 8-bit
# pixels) and the supported types ('MSGG' VERDAN:FILE_TYPES). RESOURCES is a
# resource file of the program's own that they are added to. verdan_install
# calls it for a program with a signature; on its own it is for programs
# that are not installed (test applications).
function(verdan_app_resources target)
    cmake_parse_arguments(A "SYSTEM_VERSION" "SIGNATURE;VERSION;RESOURCES" "FLAGS;ICONS;TYPES" ${ARGN})
    if(NOT A_SIGNATURE)
        message(FATAL_ERROR "verdan_app_resources(${target}): no SIGNATURE")
    endif()
    _verdan_app_flags(${target} flags ${A_FLAGS})
    # Made with attrtool, which needs a root of its own.
    set(rsrc ${CMAKE_CURRENT_BINARY_DIR}/${target}.app.rsrc)
    set(tool ${CMAKE_COMMAND} -E env VERDAN_ROOT=${CMAKE_CURRENT_BINARY_DIR}/rsrc-root $<TARGET_FILE:attrtool>)
    set(commands COMMAND ${CMAKE_COMMAND} -E rm -f ${rsrc})
    set(depends attrtool)
    if(A_RESOURCES)
        get_filename_component(base "${A_RESOURCES}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy ${base} ${rsrc})
        list(APPEND depends ${base})
    endif()
    _verdan_le32(${flags} flagsHex)
    list(APPEND commands
        COMMAND ${tool} res add ${rsrc} MIMS 1 --name VERDAN:APP_SIG ${A_SIGNATURE}
        COMMAND ${tool} res add ${rsrc} APPF 1 --name VERDAN:APP_FLAGS --hex ${flagsHex})
    if(A_VERSION OR A_SYSTEM_VERSION)
        # The application's record (0.0.0 without VERSION), its texts
        # empty; with SYSTEM_VERSION the system's record after it.
        set(appVersion 0.0.0)
        if(A_VERSION)
            set(appVersion ${A_VERSION})
        endif()
        _verdan_version_record(${target} ${appVersion} "" "" versionHex)
        if(A_SYSTEM_VERSION)
            _verdan_version_record(${target} ${VERDAN_SYSTEM_VERSION} "${VERDAN_SYSTEM_VERSION_TEXT}"
                "Verdan ${VERDAN_SYSTEM_VERSION_TEXT}" systemHex)
            string(APPEND versionHex "${systemHex}")
        endif()
        list(APPEND commands COMMAND ${tool} res add ${rsrc} APPV 1 --name VERDAN:APP_VERSION --hex ${versionHex})
    endif()
    if(A_ICONS)
        list(LENGTH A_ICONS count)
        if(NOT count EQUAL 2)
            message(FATAL_ERROR "verdan_app_resources(${target}): ICONS takes the large and the mini icon")
        endif()
        list(GET A_ICONS 0 large)
        list(GET A_ICONS 1 mini)
        get_filename_component(large "${large}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        get_filename_component(mini "${mini}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        list(APPEND commands
            COMMAND ${tool} res add ${rsrc} ICON 101 --name VERDAN:L:STD_ICON --file ${large}
            COMMAND ${tool} res add ${rsrc} MICN 101 --name VERDAN:M:STD_ICON --file ${mini})
        list(APPEND depends ${large} ${mini})
    endif()
    if(A_TYPES)
        list(APPEND commands COMMAND ${tool} res add ${rsrc} MSGG 1 --name VERDAN:FILE_TYPES --strings types ${A_TYPES})
    endif()
    # VERBATIM: a signature may hold shell characters ("...-MEM$").
    add_custom_command(OUTPUT ${rsrc} ${commands}
        DEPENDS ${depends}
        COMMENT "Making the resources of ${target}"
        VERBATIM)
    verdan_add_resources(${target} ${rsrc})
endfunction()

# verdan_install(target FOLDER folder [NAME name] [SIGNATURE signature]
#                [FLAGS ...] [VERSION ...] [SYSTEM_VERSION] [ICONS ...] [TYPES ...]
#                [RESOURCES file]
#                [MENU entry])
# verdan_install(target FOLDER folder FILES file...)
# Puts the target into the system root: one line of the build's install
# manifest (build/install-manifest.txt) names the folder (a system path:
# /boot/apps/<Name>, /boot/preferences/<Name>, /boot/verdan/system/servers,
# /boot/verdan/bin, an add-on folder), the file's name there (the target's
# file name unless NAME), the built file, its signature and app flags. The
# launcher links every line into the root at boot and has the registrar
# type it. A program with a SIGNATURE gets its resources from the same
# words (verdan_app_resources). Servers carry the background flag whether
# asked or not. With FILES, the data files the target makes are installed
# instead (kind "file"). An add-on with a SIGNATURE is a library of that
# program's classes (a replicant's), copied and signed at install. MENU
# lists a program in the task bar's Applications menu under that name, in
# place of the application of that name: one that is played only with the
# peers this program starts.
#
# Manifest lines, tab-separated:
#   KIND FOLDER NAME SOURCE SIGNATURE FLAGS MENU
# KIND: app, preference, server, program (bin and the system's own),
# add-on or file; SIGNATURE "-" when none; FLAGS the app flags as a number;
# MENU "-" unless given.
function(verdan_install target)
    cmake_parse_arguments(A "SYSTEM_VERSION" "FOLDER;NAME;SIGNATURE;VERSION;RESOURCES;MENU" "FLAGS;ICONS;TYPES;FILES" ${ARGN})
    if(NOT A_FOLDER MATCHES "^/boot/")
        message(FATAL_ERROR "verdan_install(${target}): FOLDER must be a system path under /boot")
    endif()
    string(REGEX REPLACE "/$" "" folder "${A_FOLDER}")
    if(A_FILES)
        # Data files that the target makes, each under its own name.
        foreach(file ${A_FILES})
            get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
            get_filename_component(name "${file}" NAME)
            set_property(GLOBAL APPEND PROPERTY VERDAN_INSTALL_MANIFEST "file\t${folder}\t${name}\t${file}\t-\t0\t-")
        endforeach()
        set_property(GLOBAL APPEND PROPERTY VERDAN_INSTALL_TARGETS ${target})
        return()
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        if(folder MATCHES "^/boot/apps(/|$)")
            set(kind app)
        elseif(folder MATCHES "^/boot/preferences(/|$)")
            set(kind preference)
        elseif(folder MATCHES "^/boot/verdan/system/servers(/|$)")
            set(kind server)
            list(APPEND A_FLAGS background)
        else()
            set(kind program)
        endif()
    else()
        set(kind add-on)
    endif()
    _verdan_app_flags(${target} flags ${A_FLAGS})
    if(A_NAME)
        set(name "${A_NAME}")
    else()
        set(name "$<TARGET_FILE_NAME:${target}>")
    endif()
    set(signature "-")
    if(A_SIGNATURE)
        set(signature "${A_SIGNATURE}")
    endif()
    set(menu "-")
    if(A_MENU)
        # The task bar's menu lists this program under that name, in place
        # of the application of that name (which needs its peers started).
        if(NOT kind STREQUAL "program")
            message(FATAL_ERROR "verdan_install(${target}): MENU is for a program outside the applications' folders")
        endif()
        set(menu "${A_MENU}")
    endif()
    foreach(field "${folder}" "${A_NAME}" "${signature}" "${menu}")
        if(field MATCHES "[\t\n;]")
            message(FATAL_ERROR "verdan_install(${target}): tab, newline or ';' in \"${field}\"")
        endif()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY VERDAN_INSTALL_MANIFEST
        "${kind}\t${folder}\t${name}\t$<TARGET_FILE:${target}>\t${signature}\t${flags}\t${menu}")
    set_property(GLOBAL APPEND PROPERTY VERDAN_INSTALL_TARGETS ${target})
    if(A_SIGNATURE AND kind STREQUAL "add-on")
        # A library of a program's classes: the launcher gives the installed
        # copy the signature; it carries no application resources.
        if(A_VERSION OR A_SYSTEM_VERSION OR A_ICONS OR A_TYPES OR A_RESOURCES OR A_FLAGS)
            message(FATAL_ERROR "verdan_install(${target}): an add-on takes only a SIGNATURE")
        endif()
    elseif(A_SIGNATURE)
        set(extra "")
        if(A_SYSTEM_VERSION)
            list(APPEND extra SYSTEM_VERSION)
        endif()
        foreach(key VERSION RESOURCES)
            if(A_${key})
                list(APPEND extra ${key} ${A_${key}})
            endif()
        endforeach()
        foreach(key ICONS TYPES)
            if(A_${key})
                list(APPEND extra ${key} ${A_${key}})
            endif()
        endforeach()
        verdan_app_resources(${target} SIGNATURE ${A_SIGNATURE} FLAGS ${A_FLAGS} ${extra})
    elseif(A_VERSION OR A_SYSTEM_VERSION OR A_ICONS OR A_TYPES OR A_RESOURCES)
        message(FATAL_ERROR "verdan_install(${target}): VERSION, SYSTEM_VERSION, ICONS, TYPES and RESOURCES need a SIGNATURE")
    endif()
endfunction()

# The manifest is written once every folder has added its lines; the
# target verdan_installed builds everything it names (for tests).
function(_verdan_write_install_manifest)
    get_property(lines GLOBAL PROPERTY VERDAN_INSTALL_MANIFEST)
    string(JOIN "\n" content ${lines})
    file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/install-manifest.txt
        CONTENT "# KIND\tFOLDER\tNAME\tSOURCE\tSIGNATURE\tFLAGS\tMENU\n${content}\n")
    get_property(targets GLOBAL PROPERTY VERDAN_INSTALL_TARGETS)
    add_custom_target(verdan_installed)
    if(targets)
        add_dependencies(verdan_installed ${targets})
    endif()
endfunction()
get_property(_verdanManifestDeferred GLOBAL PROPERTY VERDAN_INSTALL_MANIFEST_DEFERRED)
if(NOT _verdanManifestDeferred)
    set_property(GLOBAL PROPERTY VERDAN_INSTALL_MANIFEST_DEFERRED TRUE)
    cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _verdan_write_install_manifest)
endif()
