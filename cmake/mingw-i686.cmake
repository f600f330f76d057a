# Cross-builds the 32-bit Windows DLL with Debian's i686-w64-mingw32 tools.
# The posix thread model gives the test programs std::mutex; the DLL uses no
# threads and links its runtime statically either way.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CE2BP_MINGW_PREFIX i686-w64-mingw32 CACHE STRING "Prefix of the mingw-w64 tools' names")
# Debian names the posix-thread compilers with a suffix; other systems ship
# only that model, under the plain name.
find_program(CMAKE_C_COMPILER NAMES ${CE2BP_MINGW_PREFIX}-gcc-posix ${CE2BP_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${CE2BP_MINGW_PREFIX}-g++-posix ${CE2BP_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${CE2BP_MINGW_PREFIX}-windres REQUIRED)
set(CMAKE_FIND_ROOT_PATH /usr/${CE2BP_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Test programs run under Wine, in a prefix of the build's own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
