# Lays out the module Yarvik as the QML linter is to see it (cmake -P): the module's folder
# (MODULE_DIR) joined with the lint-only module that describes the native types start-up registers
# in it (EXTRA_DIR), in OUT_DIR. Its qmldir is the module's plus the other's type description and
# the modules that description depends on; every other entry links to the module's own, so the
# linter reads the module's current files.
file(READ ${MODULE_DIR}/qmldir qmldir)
file(STRINGS ${EXTRA_DIR}/qmldir extra_lines)
foreach(line IN LISTS extra_lines)
  if(line MATCHES "^typeinfo (.*)$")
    file(RELATIVE_PATH typeinfo ${OUT_DIR} ${EXTRA_DIR}/${CMAKE_MATCH_1})
    string(APPEND qmldir "typeinfo ${typeinfo}\n")
  elseif(line MATCHES "^depends ")
    string(APPEND qmldir "${line}\n")
  endif()
endforeach()
file(MAKE_DIRECTORY ${OUT_DIR})
file(WRITE ${OUT_DIR}/qmldir "${qmldir}")

file(GLOB entries LIST_DIRECTORIES true RELATIVE ${MODULE_DIR} ${MODULE_DIR}/*)
list(REMOVE_ITEM entries qmldir)
foreach(entry IN LISTS entries)
  file(REMOVE_RECURSE ${OUT_DIR}/${entry})  # a link (never followed), or a folder an older layout left
  file(CREATE_LINK ${MODULE_DIR}/${entry} ${OUT_DIR}/${entry} SYMBOLIC)
endforeach()
