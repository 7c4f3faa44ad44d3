# Writes every target of the build with its type, folder, sources and
# declared link libraries to ${CMAKE_BINARY_DIR}/layering/targets.txt, for
# scripts/check_layering.py. The list is written when the whole tree has been
# read (a deferred call), so folders added later are in it without an edit,
# and the values are the ones CMake generates from (generator expressions
# evaluated).
#
# One line per target, fields separated by tabs:
#   name  type  source-dir  sources(;-list)  link-libraries(;-list)

function(_yelt_layering_collect dir out)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  set(_lines "")
  foreach(_t ${_targets})
    get_target_property(_type ${_t} TYPE)
    if(_type STREQUAL "INTERFACE_LIBRARY")
      set(_links "$<TARGET_PROPERTY:${_t},INTERFACE_LINK_LIBRARIES>")
    elseif(_type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      set(_links "$<TARGET_PROPERTY:${_t},LINK_LIBRARIES>")
    else()
      continue()
    endif()
    get_target_property(_sdir ${_t} SOURCE_DIR)
    string(APPEND _lines "${_t}\t${_type}\t${_sdir}\t$<TARGET_PROPERTY:${_t},SOURCES>\t${_links}\n")
  endforeach()
  foreach(_d ${_subdirs})
    _yelt_layering_collect(${_d} _sub)
    string(APPEND _lines "${_sub}")
  endforeach()
  set(${out} "${_lines}" PARENT_SCOPE)
endfunction()

function(_yelt_layering_write)
  _yelt_layering_collect(${CMAKE_SOURCE_DIR} _all)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/layering/targets.txt CONTENT "${_all}")
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _yelt_layering_write)
