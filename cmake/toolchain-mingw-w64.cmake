# Cross-building for 64-bit Windows with Debian's mingw-w64.
#
# The posix thread model is named explicitly: the plain compiler names are the
# win32 model, which has no std::thread or std::mutex. Everything is linked
# statically so that no compiler runtime DLL has to travel with the programs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 10.0)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELQUORA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELQUORA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELQUORA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELQUORA_MINGW_TRIPLE}-windres)

# Headers and libraries come from the mingw tree (and what the build adds to it);
# programs that run during the build are the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${VELQUORA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 10 is the oldest system the program runs on.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
