# verdan_add_resources(target file): puts a resource file (the storage kit's
# resource block, see Resources.h) into the target's ".verdan_rsrc" ELF
# section at link time, where YResources finds it in the program's own file.
# One resource file per target; a generated file (a custom command's OUTPUT
# in the same folder) is rebuilt and re-linked when it changes.
function(verdan_add_resources target rsrc)
    get_filename_component(abs "${rsrc}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(abs MATCHES "[\"\\\\]")
        message(FATAL_ERROR "verdan_add_resources: unusable characters in ${abs}")
    endif()
    set(stub "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.c")
    # Written only when its text changes: a stub rewritten by every configure
    # would compile and re-link every program with resources on each build.
    string(CONCAT text
        "/* Generated: the resources of ${target}. */\n"
        "__asm__(\".section .verdan_rsrc,\\\"a\\\"\\n\"\n"
        "        \".balign 8\\n\"\n"
        "        \".incbin \\\"${abs}\\\"\\n\"\n"
        "        \".previous\\n\");\n")
    file(CONFIGURE OUTPUT "${stub}" CONTENT "${text}" @ONLY)
    set_source_files_properties("${stub}" PROPERTIES OBJECT_DEPENDS "${abs}")
    # Listing the resource file hooks up a custom command that makes it.
    target_sources(${target} PRIVATE "${stub}" "${abs}")
endfunction()
