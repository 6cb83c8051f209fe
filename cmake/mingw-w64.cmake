# Cross-build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix).
# The programs link their C and C++ run-times statically: vendrik-clean.exe is one file that
# needs no DLL beyond those every Windows has. Tests run under Wine through wine-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VENDRIK_MINGW_TRIPLET x86_64-w64-mingw32)
# The -posix variants: std::thread, std::mutex and std::call_once need their threads model.
set(CMAKE_C_COMPILER ${VENDRIK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VENDRIK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VENDRIK_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VENDRIK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# A release build carries no symbols: the program shrinks to a third.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
endif()

# The window's Qt: Qt for Windows built from Debian's source by scripts/build-qt-windows.sh,
# outside the checkout. VENDRIK_QT_WINDOWS names its folder; without it, the folder that script
# keeps is taken where it is complete. Qt's packages lie outside the mingw-w64 root the searches
# are kept in, so the root takes in Qt's folder too; moc, rcc, uic and lrelease are the host's,
# of the same version.
if(NOT VENDRIK_QT_WINDOWS AND DEFINED ENV{VENDRIK_QT_WINDOWS})
    set(VENDRIK_QT_WINDOWS $ENV{VENDRIK_QT_WINDOWS})
endif()
if(NOT VENDRIK_QT_WINDOWS)
    execute_process(COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/../scripts/build-qt-windows.sh --print
                    OUTPUT_VARIABLE vendrikQtCache OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET RESULT_VARIABLE vendrikQtStatus)
    if(vendrikQtStatus EQUAL 0 AND EXISTS "${vendrikQtCache}/.vendrik-complete")
        set(VENDRIK_QT_WINDOWS ${vendrikQtCache})
    endif()
endif()
if(VENDRIK_QT_WINDOWS)
    # Seen by the compiler checks' own projects too, which read this file again.
    set(ENV{VENDRIK_QT_WINDOWS} ${VENDRIK_QT_WINDOWS})
    list(APPEND CMAKE_FIND_ROOT_PATH ${VENDRIK_QT_WINDOWS})
    set(QT_HOST_PATH /usr)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()
