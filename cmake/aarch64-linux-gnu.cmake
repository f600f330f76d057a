# Cross-builds the native library, its tests and the command for 64-bit ARM
# Linux with Debian's cross compiler and arm64 libraries, linked statically
# so that qemu-aarch64 runs them without an ARM root file system.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CE2BP_CROSS_PREFIX aarch64-linux-gnu CACHE STRING "Prefix of the cross tools' names")
set(CMAKE_CXX_COMPILER ${CE2BP_CROSS_PREFIX}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CE2BP_LINK_STATIC ON)
find_program(CE2BP_QEMU qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CE2BP_QEMU})
# The command runs under the same emulator when the tests start it.
set(CE2BP_CLI_RUNNER "${CE2BP_QEMU} ")
