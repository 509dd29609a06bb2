# Precompiled headers for the compile units that spend most of their time parsing library headers:
# the test programs (GoogleTest, see TarvelinTesting.cmake), the user-interface program's core
# library and its QML module (each compiled view is a generated unit that includes the QML
# engine's headers). Off with -DTARVELIN_PCH=OFF, for example to check that each file includes
# what it uses.
option(TARVELIN_PCH "Precompile the headers of GoogleTest and of Qt for the units that include them" ON)

function(tarvelin_precompile_headers target)
  if(TARVELIN_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()
