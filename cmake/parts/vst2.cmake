# The VST2 plug-in DLL of this build's architecture (tarrowin-vst2-x64.dll on
# win64, tarrowin-vst2-x86.dll on win32), its export check and the test host
# that loads it under wine. The native build has no deliverable.
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(_vst2_arch x64)
    set(_vst2_exports VSTPluginMain)
  else()
    set(_vst2_arch x86)
    set(_vst2_exports "VSTPluginMain;main")
  endif()

  add_library(tarrowin_vst2 SHARED
    ${CMAKE_SOURCE_DIR}/tarrowin/entry/vst2entry_win32.cpp
    ${CMAKE_SOURCE_DIR}/tarrowin/entry/vst2-${_vst2_arch}.def)
  target_link_libraries(tarrowin_vst2 PRIVATE tarrowin_code)
  # Only the names of the .def file are exported.
  target_link_options(tarrowin_vst2 PRIVATE -Wl,--exclude-all-symbols)
  set_target_properties(tarrowin_vst2 PROPERTIES
    PREFIX ""
    OUTPUT_NAME tarrowin-vst2-${_vst2_arch}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/deliverables
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/deliverables
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/vst2-import)
  add_dependencies(deliverables tarrowin_vst2)

  if(TARROWIN_TESTS AND NOT TARROWIN_FUZZ_ONLY)
    enable_testing()
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      set(_vst2_objdump x86_64-w64-mingw32-objdump)
    else()
      set(_vst2_objdump i686-w64-mingw32-objdump)
    endif()
    add_test(NAME vst2_exports
      COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${_vst2_objdump} -DDLL=$<TARGET_FILE:tarrowin_vst2>
              "-DEXPECTED=${_vst2_exports}" -P ${CMAKE_SOURCE_DIR}/cmake/check-exports.cmake)

    # A console host of ours that loads the real DLL through LoadLibrary.
    file(GLOB _vst2_host_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/vst2host/winhost/*.cpp)
    add_executable(vst2host ${_vst2_host_sources})
    target_link_libraries(vst2host PRIVATE tarrowin_flags user32 gdi32 kernel32)
    target_include_directories(vst2host PRIVATE ${CMAKE_SOURCE_DIR})
    target_include_directories(vst2host SYSTEM PRIVATE ${TARROWIN_STB_DIR})
    add_dependencies(vst2host tarrowin_vst2)
    # With the asset folder it also opens the editor in a window of its own
    # (the test command runs it under Xvfb) and checks what it shows.
    add_test(NAME vst2host COMMAND vst2host $<TARGET_FILE:tarrowin_vst2> ${CMAKE_SOURCE_DIR}/tarrowin/assets)
    set_tests_properties(vst2host PROPERTIES TIMEOUT 600)
    # What the editor looks like in a host: <build>/editor.png.
    add_test(NAME editor_screenshot COMMAND vst2host --screenshot ${CMAKE_BINARY_DIR}/editor.png
             $<TARGET_FILE:tarrowin_vst2>)
    set_tests_properties(editor_screenshot PROPERTIES TIMEOUT 120)
  endif()
endif()
