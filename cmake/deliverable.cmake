# tarrowin_add_deliverable(NAME <target> OUTPUT <output base name>
#                          SOURCES <entry sources...> DEF <def file> EXPORTS <names...>)
#
# One plug-in DLL of this build's architecture: the shared library <target>
# made of the entry sources and tarrowin_code, exporting only the names of the
# .def file, written as <build>/deliverables/<output base name>.dll and built
# by the `deliverables` target. With the tests on, the test
# <target without its "tarrowin_" prefix>_exports compares the DLL's export
# table with EXPORTS (`ctest -R exports` runs them all). Windows builds only:
# the native build has no deliverables and the call does nothing there.
function(tarrowin_add_deliverable)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;OUTPUT;DEF" "SOURCES;EXPORTS")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tarrowin_add_deliverable: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  foreach(required NAME OUTPUT SOURCES DEF EXPORTS)
    if(NOT arg_${required})
      message(FATAL_ERROR "tarrowin_add_deliverable: ${required} is required")
    endif()
  endforeach()
  if(NOT WIN32)
    return()
  endif()

  string(REGEX REPLACE "^tarrowin_" "" short ${arg_NAME})
  add_library(${arg_NAME} SHARED ${arg_SOURCES} ${arg_DEF})
  target_link_libraries(${arg_NAME} PRIVATE tarrowin_code)
  # Only the names of the .def file are exported.
  target_link_options(${arg_NAME} PRIVATE -Wl,--exclude-all-symbols)
  set_target_properties(${arg_NAME} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${arg_OUTPUT}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/deliverables
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/deliverables
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${short}-import)
  add_dependencies(deliverables ${arg_NAME})

  if(TARROWIN_TESTS AND NOT TARROWIN_FUZZ_ONLY)
    enable_testing()
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set(objdump x86_64-w64-mingw32-objdump)
    else()
      set(objdump i686-w64-mingw32-objdump)
    endif()
    add_test(NAME ${short}_exports
      COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${objdump} -DDLL=$<TARGET_FILE:${arg_NAME}>
              "-DEXPECTED=${arg_EXPORTS}" -P ${CMAKE_SOURCE_DIR}/cmake/check-exports.cmake)
  endif()
endfunction()
