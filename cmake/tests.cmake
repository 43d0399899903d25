# GoogleTest from the Debian sources, built with this build's flags (the same
# for the native, sanitizer and mingw builds).
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
if(WIN32)
  target_link_options(gtest PUBLIC -static)
endif()

set(TARROWIN_TEST_DATA ${CMAKE_SOURCE_DIR}/tests/data)

# The main function of every test program (tests/support/testmain.h): a run
# that skipped a test or selected none fails. Every program ends its run with
# the end-of-run record that the runner (cmake/test-run.sh) requires.
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/generated/testmain.cpp
     CONTENT "#include \"tests/support/testmain.h\"\n")
add_library(tarrowin_test_main OBJECT ${CMAKE_BINARY_DIR}/generated/testmain.cpp)
target_link_libraries(tarrowin_test_main PUBLIC tarrowin_code GTest::gtest)

# Time limits. A hung test must fail with its name long before the CI run's own
# limit, and a slow but sound run must not: each program's limit is ten times
# its normal time in this kind of build, and never less than a minute. Normal
# times, measured on a quiet 8-core machine, are listed where ten times them
# exceeds the minute; the sanitizer builds and wine run the same tests several
# to many times slower than the native build (the thread sanitizer build runs
# only the threaded tests).
set(TARROWIN_TEST_MIN_SECONDS 60)
if(TARROWIN_SANITIZE MATCHES "address")
  set(TARROWIN_TEST_SECONDS test_plugkit_core=31 test_tarrowin=30 test_plugkit_gui=28 test_plugkit_graphics=14)
elseif(TARROWIN_SANITIZE MATCHES "thread")
  set(TARROWIN_TEST_SECONDS test_tarrowin=10 test_plugkit_gui=10 test_plugkit_vst3=9 test_plugkit_vst=7)
elseif(WIN32)
  set(TARROWIN_TEST_SECONDS test_tarrowin=40 test_plugkit_window=19 test_plugkit_vst=15 test_plugkit_core=13 test_plugkit_gui=8)
else()
  set(TARROWIN_TEST_SECONDS)
endif()
# tarrowin_test_timeout(test normalSeconds): sets the test's limit.
function(tarrowin_test_timeout test normal)
  math(EXPR _limit "${normal} * 10")
  if(_limit LESS ${TARROWIN_TEST_MIN_SECONDS})
    set(_limit ${TARROWIN_TEST_MIN_SECONDS})
  endif()
  set_tests_properties(${test} PROPERTIES TIMEOUT ${_limit})
endfunction()

# Every folder under tests/ (fuzz and data apart) with .cpp files is one program.
file(GLOB_RECURSE _test_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.cpp)
list(FILTER _test_files EXCLUDE REGEX "/tests/(fuzz|data)/")
list(FILTER _test_files EXCLUDE REGEX "/tests/.*/winhost/")
list(FILTER _test_files EXCLUDE REGEX "/tests/.*/fakelib/")
list(FILTER _test_files EXCLUDE REGEX "/tests/.*/faultyrun/")
tarrowin_filter_platform(_test_files)
# A test that cannot run in a build is left out of that build (a skipped test
# fails). Test folders that only 64-bit builds compile (cmake/parts/ fragments
# list them):
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
  foreach(pattern ${TARROWIN_TESTS_64BIT_ONLY})
    list(FILTER _test_files EXCLUDE REGEX "${pattern}")
  endforeach()
endif()
# Programs that count the C allocator's calls: only a glibc build without
# sanitizers (which bring their own allocator) can count them, where
# tests/support/heapcount_malloc.h defines HEAPCOUNT_COUNTS_C_ALLOCATOR (the
# programs refuse to compile without it). The other heap-count programs count
# the allocation functions everywhere and the C allocator where it can, and
# run in every build.
set(TARROWIN_TESTS_COUNTING_C_ALLOCATOR "/tests/tarrowin/heapcount/" "/tests/plugkit/aax/heapcount/")
include(CheckCXXSourceCompiles)
check_cxx_source_compiles("#include <cstdlib>\n#ifndef __GLIBC__\n#error not glibc\n#endif\nint main() { return 0; }"
                          TARROWIN_GLIBC)
if(NOT TARROWIN_GLIBC OR TARROWIN_SANITIZE)
  foreach(pattern ${TARROWIN_TESTS_COUNTING_C_ALLOCATOR})
    list(FILTER _test_files EXCLUDE REGEX "${pattern}")
  endforeach()
endif()
set(_test_dirs)
foreach(f ${_test_files})
  get_filename_component(d ${f} DIRECTORY)
  list(APPEND _test_dirs ${d})
endforeach()
list(REMOVE_DUPLICATES _test_dirs)

foreach(d ${_test_dirs})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/tests ${d})
  string(REPLACE "/" "_" name "test_${rel}")
  set(srcs ${_test_files})
  list(FILTER srcs INCLUDE REGEX "^${d}/[^/]+\\.cpp$")
  # The threaded-tests build makes only the programs that hold threaded tests:
  # the others would select none, and fail.
  if(TARROWIN_TEST_FILTER STREQUAL "*Threads*")
    set(_threaded FALSE)
    foreach(f ${srcs})
      file(STRINGS ${f} _lines REGEX "TEST(_F)?\\([A-Za-z0-9_, ]*Threads")
      if(_lines)
        set(_threaded TRUE)
      endif()
    endforeach()
    if(NOT _threaded)
      continue()
    endif()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE tarrowin_code tarrowin_test_main GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE TARROWIN_TEST_DATA="${TARROWIN_TEST_DATA}")
  set(_filter)
  if(TARROWIN_TEST_FILTER)
    set(_filter "--gtest_filter=${TARROWIN_TEST_FILTER}")
  endif()
  add_test(NAME ${name} COMMAND ${TARROWIN_TEST_RUNNER} $<TARGET_FILE:${name}> --gtest_brief=1 ${_filter})
  set(_normal 0)
  foreach(entry ${TARROWIN_TEST_SECONDS})
    if(entry MATCHES "^${name}=(.*)$")
      set(_normal ${CMAKE_MATCH_1})
    endif()
  endforeach()
  tarrowin_test_timeout(${name} ${_normal})
endforeach()

# The runner's own test (tests/cmake/test-run_test.sh): it runs a program
# whose tests are faults (tests/cmake/faultyrun/, left out of the glob above),
# one fault at a time through the runner, and fails unless the runner passes
# the clean run and fails each faulty one. A second or so natively, a few
# seconds under wine.
file(GLOB _faultyrun_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/cmake/faultyrun/*.cpp)
tarrowin_filter_platform(_faultyrun_sources)
add_executable(faultyrun ${_faultyrun_sources})
target_link_libraries(faultyrun PRIVATE tarrowin_test_main GTest::gtest)
add_test(NAME test_cmake_testrun COMMAND sh ${CMAKE_SOURCE_DIR}/tests/cmake/test-run_test.sh ${TARROWIN_TEST_RUNNER}
                                         $<TARGET_FILE:faultyrun>)
tarrowin_test_timeout(test_cmake_testrun 0)

# The VST2 plug-in host's test loads this build's own VST2 DLL.
if(TARGET tarrowin_vst2 AND TARGET test_plugkit_host)
  add_dependencies(test_plugkit_host tarrowin_vst2)
  target_compile_definitions(test_plugkit_host PRIVATE TARROWIN_VST2_DLL="$<TARGET_FILE:tarrowin_vst2>")
endif()

# The platform loaders' test binds from fake platform libraries: one that has
# every name and some that miss one.
if(TARGET test_platformlib)
  set(_fake_source ${CMAKE_SOURCE_DIR}/tests/platformlib/fakelib/fakeplatform.cpp)
  add_library(fakeplatform SHARED ${_fake_source})
  target_link_libraries(fakeplatform PRIVATE tarrowin_flags)
  set_target_properties(fakeplatform PROPERTIES PREFIX "")
  add_dependencies(test_platformlib fakeplatform)
  target_compile_definitions(test_platformlib PRIVATE TARROWIN_FAKE_PLATFORM="$<TARGET_FILE:fakeplatform>")
  foreach(_missing objc_msgSend_stret NSApplicationLoad CFNumberGetValue)
    add_library(fakeplatform_no_${_missing} SHARED ${_fake_source})
    target_link_libraries(fakeplatform_no_${_missing} PRIVATE tarrowin_flags)
    # Renamed away: the library exports everything but this name.
    target_compile_definitions(fakeplatform_no_${_missing} PRIVATE ${_missing}=${_missing}_absent)
    set_target_properties(fakeplatform_no_${_missing} PROPERTIES PREFIX "")
    add_dependencies(test_platformlib fakeplatform_no_${_missing})
    target_compile_definitions(test_platformlib PRIVATE
      TARROWIN_FAKE_PLATFORM_NO_${_missing}="$<TARGET_FILE:fakeplatform_no_${_missing}>")
  endforeach()
endif()

# Tests registered elsewhere without a limit of their own (quick checks of the
# build's outputs) get the least one.
get_property(_all_tests DIRECTORY PROPERTY TESTS)
foreach(t ${_all_tests})
  get_test_property(${t} TIMEOUT _limit)
  if(NOT _limit)
    set_tests_properties(${t} PROPERTIES TIMEOUT ${TARROWIN_TEST_MIN_SECONDS})
  endif()
endforeach()
