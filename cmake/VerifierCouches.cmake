# Checks the layering of the source folders: a folder includes only its own
# headers and those of lower folders. Run as
#   cmake -DSOURCES=<src folder> -P VerifierCouches.cmake
# Fails with one line per offending include.
include(${CMAKE_CURRENT_LIST_DIR}/Couches.cmake)

# A relative folder would give the glob below nothing to check.
get_filename_component(SOURCES "${SOURCES}" ABSOLUTE)
if(NOT IS_DIRECTORY "${SOURCES}")
    message(FATAL_ERROR "VerifierCouches: no source folder '${SOURCES}'")
endif()

file(GLOB_RECURSE fichiers RELATIVE "${SOURCES}" "${SOURCES}/*.h" "${SOURCES}/*.cpp")
set(fautes "")
foreach(fichier IN LISTS fichiers)
    if(NOT fichier MATCHES "/")
        continue() # main.cpp and the like sit above every folder
    endif()
    string(REGEX MATCH "^[^/]+" dossier "${fichier}")
    list(FIND couches "${dossier}" rang)
    list(FIND branches "${dossier}" rangBranche)
    if(rangBranche GREATER_EQUAL 0)
        list(FIND couches "${socle_${dossier}}" rang)
    endif()
    if(rang LESS 0)
        list(APPEND fautes "${dossier}/ has no place in the layer order (cmake/Couches.cmake)")
        continue()
    endif()
    file(STRINGS "${SOURCES}/${fichier}" inclusions REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][a-z]+/")
    foreach(inclusion IN LISTS inclusions)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([a-z]+)/.*" "\\1" inclus "${inclusion}")
        list(FIND couches "${inclus}" rangInclus)
        list(FIND branches "${inclus}" brancheIncluse)
        if(brancheIncluse GREATER_EQUAL 0 AND NOT inclus STREQUAL dossier)
            string(STRIP "${inclusion}" inclusion)
            list(APPEND fautes "${fichier} includes ${inclus}/, a program beside the station: ${inclusion}")
        elseif(rangInclus GREATER rang)
            string(STRIP "${inclusion}" inclusion)
            list(APPEND fautes "${fichier} includes ${inclus}/, a higher layer: ${inclusion}")
        endif()
    endforeach()
endforeach()

list(REMOVE_DUPLICATES fautes)
if(fautes)
    list(JOIN fautes "\n  " texte)
    message(FATAL_ERROR "Layering broken (order: ${couches}):\n  ${texte}")
endif()
