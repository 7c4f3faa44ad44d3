# Shared build rules. Each folder of src/ is one static library named
# yelt_<folder>; its sources are the .cpp (and .c, .S) files in that folder,
# so adding a file needs no edit here.

# yelt_add_library(<name> [DIR <dir>] [DEPS <targets...>])
function(yelt_add_library name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB _srcs CONFIGURE_DEPENDS
       ${ARG_DIR}/*.cpp ${ARG_DIR}/*.c ${ARG_DIR}/*.S)
  file(GLOB _hdrs CONFIGURE_DEPENDS ${ARG_DIR}/*.h)
  if(NOT _srcs)
    add_library(yelt_${name} INTERFACE)
    target_include_directories(yelt_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    if(ARG_DEPS)
      target_link_libraries(yelt_${name} INTERFACE ${ARG_DEPS})
    endif()
  else()
    add_library(yelt_${name} STATIC ${_srcs} ${_hdrs})
    target_include_directories(yelt_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    if(ARG_DEPS)
      target_link_libraries(yelt_${name} PUBLIC ${ARG_DEPS})
    endif()
  endif()
endfunction()

# yelt_add_tests(<name> [DEPS <targets...>])
# Builds every *.cpp in the current folder into yelt_<name>_tests and
# registers each test case with CTest, run with TZ=UTC.
function(yelt_add_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(yelt_${name}_tests ${_srcs})
  target_link_libraries(yelt_${name}_tests PRIVATE ${ARG_DEPS} yelt_testutil GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(yelt_${name}_tests
    TEST_PREFIX "${name}."
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TZ=UTC" LABELS "unit")
endfunction()
