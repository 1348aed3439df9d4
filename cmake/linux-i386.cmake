# The Linux build for i386 on an x86_64 machine: gcc -m32 with Debian's multiarch i386 libraries. Its
# programs run natively where the kernel runs 32-bit programs. Elsewhere the build counts as a cross-build
# whose emulator is qemu-i386-static: CTest and the build-time tools then run them under it, the way the
# Windows builds run under Wine.
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
# A 64-bit time_t and file offsets (glibc 2.34 and later; Debian 12 has 2.36), as on every other target: the
# expiry of a signed package is still seen after January 2038.
set(CMAKE_C_FLAGS_INIT "-m32 -D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-m32 -D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)

execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/runs-32bit RESULT_VARIABLE zelto_runs_32bit)
if(NOT zelto_runs_32bit EQUAL 0)
    set(CMAKE_SYSTEM_NAME Linux)
    set(CMAKE_SYSTEM_PROCESSOR i686)
    set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386-static)
endif()
