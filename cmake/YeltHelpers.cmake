# Shared build rules. Each folder of src/ is one static library named
# yelt_<folder>; its sources are the .cpp (and .c, .S) files in that folder,
# so adding a file needs no edit here. A folder that holds two libraries
# names the files of one with FILES and leaves them out of the other with
# EXCLUDE; the other still globs, so a new file lands there.

# yelt_add_library(<name> [DIR <dir>] [FILES <files...>] [EXCLUDE <files...>]
#                  [DEPS <targets...>])
# FILES and EXCLUDE are file names (sources and headers) inside <dir>.
function(yelt_add_library name)
  cmake_parse_arguments(ARG "" "DIR" "FILES;EXCLUDE;DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(ARG_FILES)
    set(_srcs)
    set(_hdrs)
    foreach(_f ${ARG_FILES})
      if(NOT EXISTS ${ARG_DIR}/${_f})
        message(FATAL_ERROR "yelt_${name}: no file ${ARG_DIR}/${_f}")
      endif()
      if(_f MATCHES "\\.h$")
        list(APPEND _hdrs ${ARG_DIR}/${_f})
      else()
        list(APPEND _srcs ${ARG_DIR}/${_f})
      endif()
    endforeach()
  else()
    file(GLOB _srcs CONFIGURE_DEPENDS
         ${ARG_DIR}/*.cpp ${ARG_DIR}/*.c ${ARG_DIR}/*.S)
    file(GLOB _hdrs CONFIGURE_DEPENDS ${ARG_DIR}/*.h)
    foreach(_f ${ARG_EXCLUDE})
      list(REMOVE_ITEM _srcs ${ARG_DIR}/${_f})
      list(REMOVE_ITEM _hdrs ${ARG_DIR}/${_f})
    endforeach()
  endif()
  if(NOT _srcs)
    add_library(yelt_${name} INTERFACE ${_hdrs})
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

# YELT_SANITIZER_TEST_PROPERTIES: test properties every test registration
# adds to its own. In a sanitized build they hand the sanitizer the
# suppressions of reports from inside third-party libraries
# (tests/sanitizers/), after any options the caller's environment already
# holds; in other builds they are empty. One variable per property: a
# property list passed through gtest_discover_tests cannot hold a ";".
set(YELT_SANITIZER_TEST_PROPERTIES)
if(YELT_SANITIZE MATCHES "thread")
  list(APPEND YELT_SANITIZER_TEST_PROPERTIES ENVIRONMENT_MODIFICATION
       "TSAN_OPTIONS=path_list_append:suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/tsan.supp")
elseif(YELT_SANITIZE MATCHES "address")
  list(APPEND YELT_SANITIZER_TEST_PROPERTIES ENVIRONMENT_MODIFICATION
       "LSAN_OPTIONS=path_list_append:suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp")
endif()

# YELT_SANITIZER_XVFB_ENVIRONMENT: an ENVIRONMENT_MODIFICATION entry (or
# nothing) for the tests that show windows under Xvfb. Such a window loads
# Mesa's GL driver, which is unloaded before the leak check, so only a full
# allocation stack still shows the Mesa library that called into it
# (tests/sanitizers/lsan.supp); the other tests keep the cheap unwinding.
set(YELT_SANITIZER_XVFB_ENVIRONMENT)
if(YELT_SANITIZE MATCHES "address")
  set(YELT_SANITIZER_XVFB_ENVIRONMENT "LSAN_OPTIONS=path_list_append:fast_unwind_on_malloc=0")
endif()

# YELT_SANITIZER_MEMORY_ENVIRONMENT: an ENVIRONMENT_MODIFICATION entry (or
# nothing) for the tests that measure a process's resident memory.
# AddressSanitizer holds freed blocks back (its quarantine, 256 MiB) to catch
# uses after free, which such a test would read as memory the program kept.
set(YELT_SANITIZER_MEMORY_ENVIRONMENT)
if(YELT_SANITIZE MATCHES "address")
  set(YELT_SANITIZER_MEMORY_ENVIRONMENT
      "ASAN_OPTIONS=path_list_append:quarantine_size_mb=0:thread_local_quarantine_size_kb=0")
endif()

# yelt_add_tests(<name> [DEPS <targets...>] [PROPERTIES <properties...>])
# Builds every *.cpp in the current folder into yelt_<name>_tests and
# registers each test case with CTest, run with TZ=UTC; PROPERTIES are
# further test properties of every case.
function(yelt_add_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS;PROPERTIES" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(yelt_${name}_tests ${_srcs})
  target_link_libraries(yelt_${name}_tests PRIVATE ${ARG_DEPS} yelt_testutil GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(yelt_${name}_tests
    TEST_PREFIX "${name}."
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TZ=UTC" LABELS "unit" ${YELT_SANITIZER_TEST_PROPERTIES} ${ARG_PROPERTIES})
endfunction()

# yelt_pkg_isystem_as_include_directories(<imported target>)
# Moves the include folders a pkg-config package names with -isystem from
# the target's compile options into its include folders. CMake's module
# does so only when it runs pkg-config (the first configure of a build
# folder); from its cache (every later configure) it leaves them among the
# options, which come after ours, so each target that links the package got
# another compile command on the second configure and was built again.
function(yelt_pkg_isystem_as_include_directories target)
  get_target_property(_options ${target} INTERFACE_COMPILE_OPTIONS)
  if(NOT _options)
    return()
  endif()
  get_target_property(_dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  if(NOT _dirs)
    set(_dirs)
  endif()
  set(_rest)
  set(_next_is_dir FALSE)
  foreach(_option IN LISTS _options)
    if(_next_is_dir)
      list(APPEND _dirs "${_option}")
      set(_next_is_dir FALSE)
    elseif(_option STREQUAL "-isystem")
      set(_next_is_dir TRUE)
    elseif(_option MATCHES "^-isystem(.+)$")
      list(APPEND _dirs "${CMAKE_MATCH_1}")
    else()
      list(APPEND _rest "${_option}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _dirs)
  set_target_properties(${target} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_dirs}"
    INTERFACE_COMPILE_OPTIONS "${_rest}")
endfunction()
