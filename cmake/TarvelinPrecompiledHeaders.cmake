# Precompiled headers for the targets whose compile units spend most of their time parsing Qt's
# headers: the user-interface program's core library and its QML module (each compiled view is a
# generated unit that includes the QML engine's headers). Off with -DTARVELIN_PCH=OFF, for example
# to check that each file includes what it uses.
option(TARVELIN_PCH "Precompile the Qt headers of the user-interface program's libraries" ON)

function(tarvelin_precompile_headers target)
  if(TARVELIN_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()
