# tarvelin_add_xplane_plugin(<target> SDK 4|older SOURCES <files>... [LIBS <libs>...] [OUTPUT_NAME <name>])
#
# Builds a simulator plugin: a shared object loaded with dlopen that exports the five entry points.
#   SDK 4     : SDK 3+ headers (XPLM300..XPLM400 defined: 88-byte window record, host instancing) and standin_kit.
#   SDK older : older headers (XPLM200, XPLM210: 72-byte window record, no host instancing) and standin_kit_older;
#               the plugin must define the three instancing functions with C++ linkage (its instancing adapter).
# Everything but the entry points is hidden, so that two plugins in one process never share a symbol, and the
# link refuses undefined symbols, so that a missing host or adapter function shows at build time.
set(TARVELIN_STANDIN_DIR ${CMAKE_CURRENT_LIST_DIR}/.. CACHE INTERNAL "")

function(tarvelin_add_xplane_plugin target)
  cmake_parse_arguments(P "" "SDK;OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  if(P_SDK STREQUAL "4")
    set(kit standin_kit)
  elseif(P_SDK STREQUAL "older")
    set(kit standin_kit_older)
  else()
    message(FATAL_ERROR "tarvelin_add_xplane_plugin(${target}): SDK must be 4 or older, not '${P_SDK}'")
  endif()
  add_library(${target} MODULE ${P_SOURCES})
  set_target_properties(${target} PROPERTIES C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
  if(P_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${P_OUTPUT_NAME})
  endif()
  target_link_libraries(${target} PRIVATE ${kit} standin_xplm ${P_LIBS})
  # clang's ThreadSanitizer runtime lives in the program only (its shared runtime crashes at
  # start): there the plugin's references to it stay open until the host loads it.
  if(NOT (TARVELIN_SANITIZE STREQUAL "thread" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
