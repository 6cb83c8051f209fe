# Run at install time, from the install(CODE) of CMakeLists.txt here: copies into the installation
# folder, beside the programs, every DLL the programs and the Qt plugins import, and every DLL those
# import in turn, as their import tables name them - no list of DLLs kept by hand to go stale when
# Qt or the compiler changes. Windows' own DLLs (kernel32.dll, user32.dll, the api-ms-win-* sets)
# are in none of the folders searched and stay out: every Windows has them.
#
# Set by the caller:
#   VENDRIK_DLL_EXECUTABLES  the programs, in the build folder
#   VENDRIK_DLL_MODULES      the Qt plugins, which Qt loads itself and nothing imports
#   VENDRIK_DLL_DIRS         the folders the DLLs are found in (Qt's, the compiler's run-time)
#   VENDRIK_DLL_OBJDUMP      mingw-w64's objdump, which reads the import tables
#   VENDRIK_DLL_SCRATCH_DIR  a folder of the build, for a scratch folder of this run

# CMake looks an imported DLL up by its name in lower case, as Windows' file systems may, where
# case does not matter; here it does (Qt6Core.dll), and the lookup would miss. So it looks in a
# folder of links named in lower case, each to a DLL of those folders; a DLL in two of them is the
# first folder's, as in the search itself. The files installed are the links' targets, under their
# own names.
# The folder is this run's own: cpack and `cmake --install` may run at the same time.
string(RANDOM LENGTH 12 runName)
set(namesDir "${VENDRIK_DLL_SCRATCH_DIR}/dll-names-${runName}")
file(MAKE_DIRECTORY "${namesDir}")
foreach(dir IN LISTS VENDRIK_DLL_DIRS)
    file(GLOB dlls LIST_DIRECTORIES false "${dir}/*.[dD][lL][lL]")
    foreach(dll IN LISTS dlls)
        get_filename_component(name "${dll}" NAME)
        string(TOLOWER "${name}" name)
        if(NOT EXISTS "${namesDir}/${name}")
            file(CREATE_LINK "${dll}" "${namesDir}/${name}" SYMBOLIC)
        endif()
    endforeach()
endforeach()

# Windows' DLLs are not found, and are unresolved; a DLL found anywhere but in the folder of links
# (beside a program in the build folder, say) is not one of those meant to ship, and is left out.
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" namesDirPattern "${namesDir}")
set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND "${VENDRIK_DLL_OBJDUMP}")
file(GET_RUNTIME_DEPENDENCIES
     EXECUTABLES ${VENDRIK_DLL_EXECUTABLES}
     MODULES ${VENDRIK_DLL_MODULES}
     DIRECTORIES "${namesDir}"
     PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
     POST_INCLUDE_REGEXES "^${namesDirPattern}/"
     POST_EXCLUDE_REGEXES ".*"
     RESOLVED_DEPENDENCIES_VAR resolved
     UNRESOLVED_DEPENDENCIES_VAR unresolved
     CONFLICTING_DEPENDENCIES_PREFIX conflicting)

set(files)
foreach(link IN LISTS resolved)
    get_filename_component(file "${link}" REALPATH)
    list(APPEND files "${file}")
endforeach()
file(REMOVE_RECURSE "${namesDir}")

# Windows names none of its DLLs like Qt's or like the GNU run-time's: such a DLL unresolved is
# one of ours that a folder lacks, and the programs would not start without it.
foreach(name IN LISTS unresolved)
    if(name MATCHES "^(qt[0-9]|lib)")
        message(FATAL_ERROR "${name} is imported, but is in none of: ${VENDRIK_DLL_DIRS}")
    endif()
endforeach()
foreach(name IN LISTS conflicting_FILENAMES)
    message(FATAL_ERROR "${name} is found in more than one place: ${conflicting_${name}}")
endforeach()

list(SORT files)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}" TYPE SHARED_LIBRARY FILES ${files})
