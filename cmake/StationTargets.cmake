# Our own code is compiled with every warning; the developer build and the
# test script make them errors (VOVIZUDE_WERROR), a packager's newer compiler
# does not fail on a new warning. Third-party headers come in as system
# includes so their warnings stay theirs.
function(station_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(VOVIZUDE_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# One static library per subsystem folder, made of every source in it.
function(station_subsystem name)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h)
    if(NOT sources)
        add_library(vovizude_${name} INTERFACE)
        target_include_directories(vovizude_${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(vovizude_${name} INTERFACE ${ARG_DEPENDS})
        return()
    endif()
    add_library(vovizude_${name} STATIC ${sources})
    target_include_directories(vovizude_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(vovizude_${name} PUBLIC ${ARG_DEPENDS})
    station_warnings(vovizude_${name})
endfunction()
