# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads, needed by std::thread
# and by Qt).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TQM_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TQM_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TQM_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TQM_MINGW}-windres)
set(CMAKE_AR ${TQM_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TQM_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${TQM_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests and tools built for Windows run under Wine when it is there.
find_program(TQM_WINE wine)
if(TQM_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TQM_WINE})
endif()
