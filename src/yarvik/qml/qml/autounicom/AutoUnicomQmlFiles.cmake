# The Auto UNICOM window and its controls, as members of the module Yarvik: the window among the
# popups and windows, everything else among the controls.
set(YARVIK_AUTOUNICOM_QML_FILES)
file(GLOB _autounicom_qml RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_LIST_DIR}/*.qml)
foreach(_file IN LISTS _autounicom_qml)
  get_filename_component(_name ${_file} NAME)
  if(_name STREQUAL "AutoUnicomWindow.qml")
    set_source_files_properties(${_file} PROPERTIES QT_RESOURCE_ALIAS qml/popups/${_name})
  else()
    set_source_files_properties(${_file} PROPERTIES QT_RESOURCE_ALIAS qml/controls/${_name})
  endif()
  list(APPEND YARVIK_AUTOUNICOM_QML_FILES ${_file})
endforeach()
