# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix thread model,
# which has std::thread and std::recursive_mutex):
#   cmake -S . -B build/win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Everything links statically, so the modules need no MinGW DLL at run time.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RUVO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RUVO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RUVO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${RUVO_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${RUVO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config must never answer with the build machine's libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${RUVO_MINGW_TRIPLE}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The tests of this build are Windows programs run under Wine from a Linux
# build (tests/win); GoogleTest and the benchmarks are not built for Windows.
set(RUVO_BUILD_TESTS OFF CACHE BOOL "Build the tests")
set(RUVO_BUILD_BENCH OFF CACHE BOOL "Build the benchmarks")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Boost is used header-only and is the same for every target: the build's
# own include folder holds just a link to the host's Boost headers, so no
# other host header can shadow the target's.
if(EXISTS /usr/include/boost)
  set(RUVO_BOOST_INCLUDE ${CMAKE_BINARY_DIR}/cross-include)
  if(NOT EXISTS ${RUVO_BOOST_INCLUDE}/boost)
    file(MAKE_DIRECTORY ${RUVO_BOOST_INCLUDE})
    file(CREATE_LINK /usr/include/boost ${RUVO_BOOST_INCLUDE}/boost SYMBOLIC)
  endif()
  set(Boost_INCLUDE_DIR ${RUVO_BOOST_INCLUDE} CACHE PATH "Boost headers for the cross build")
  set(Boost_NO_BOOST_CMAKE ON CACHE BOOL "")
endif()
