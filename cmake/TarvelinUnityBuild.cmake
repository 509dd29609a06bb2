# Unity builds: a library's units compiled together in batches. Most of a unit's compile time here
# is spent before its own code (loading a precompiled header, or parsing asio, Qt or GoogleTest) and
# on the inline code of those headers, which every unit emits again; a batch pays for both once.
# Off with -DTARVELIN_UNITY=OFF, for example while editing one file of a large library.
option(TARVELIN_UNITY "Compile the units of the larger libraries in batches" ON)

function(tarvelin_unity_build target batch_size)
  if(TARVELIN_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch_size})
  endif()
endfunction()
