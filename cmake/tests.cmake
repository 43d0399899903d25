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

# Every folder under tests/ (fuzz and data apart) with .cpp files is one program.
file(GLOB_RECURSE _test_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*.cpp)
list(FILTER _test_files EXCLUDE REGEX "/tests/(fuzz|data)/")
list(FILTER _test_files EXCLUDE REGEX "/tests/.*/winhost/")
list(FILTER _test_files EXCLUDE REGEX "/tests/.*/fakelib/")
tarrowin_filter_platform(_test_files)
# Test folders that only 64-bit builds compile (cmake/parts/ fragments list them).
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
  foreach(pattern ${TARROWIN_TESTS_64BIT_ONLY})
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
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE tarrowin_code GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE TARROWIN_TEST_DATA="${TARROWIN_TEST_DATA}")
  set(_filter)
  if(TARROWIN_TEST_FILTER)
    set(_filter "--gtest_filter=${TARROWIN_TEST_FILTER}")
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 ${_filter})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endforeach()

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
