# Warnings and sanitizers for every target of the tree.
add_compile_options(-Wall -Wextra)
# The project's own code builds without a warning. The test command's trees stop at the first one,
# with the file named; a pilot's own build (another compiler may warn of more) does not. Libraries'
# headers come in as system headers, where neither compiler warns.
option(TARVELIN_WARNINGS_AS_ERRORS "Stop the build at a warning in the project's own code" OFF)
if(TARVELIN_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()
# gcc 12 takes std::string's own insert, inlined at -O3, for a copy onto itself: a false report
# (-Wrestrict) in the standard library's code, which the system-header rule does not silence.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()

if(TARVELIN_SANITIZE STREQUAL "address")
  # vptr checks give false reports across Qt's and GLib's uninstrumented libraries.
  set(_san -fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer)
  add_compile_options(${_san})
  add_link_options(${_san})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # clang links its sanitizer runtime into programs only: a plugin, linked with --no-undefined,
    # would find none. The shared runtime in every program and library, as gcc does it.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
                    OUTPUT_VARIABLE _san_runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
    add_link_options(-shared-libsan -Wl,-rpath,${_san_runtime_dir})
  endif()
elseif(TARVELIN_SANITIZE STREQUAL "thread")
  set(_san -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${_san})
  add_link_options(${_san})
elseif(NOT TARVELIN_SANITIZE STREQUAL "none")
  message(FATAL_ERROR "TARVELIN_SANITIZE must be none, address or thread")
endif()

# lld links the many test programs several times faster than the system linker.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" TARVELIN_HAVE_LLD)
if(TARVELIN_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Without a build type a tree is built as shipped: the plain `cmake -S . -B build` gives the same
# code a pilot installs, and its tests test that code.
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type: Release (default), Debug, RelWithDebInfo" FORCE)
endif()

# The simulator unloads a plugin with dlclose: GNU "unique" symbols (the statics of inline
# functions and templates, asio's among them) would pin the library, and every object it made,
# for the rest of the process. Without them a stopped plugin is really gone.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fno-gnu-unique)
endif()
