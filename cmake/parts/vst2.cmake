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

  tarrowin_add_deliverable(
    NAME tarrowin_vst2
    OUTPUT tarrowin-vst2-${_vst2_arch}
    SOURCES ${CMAKE_SOURCE_DIR}/tarrowin/entry/vst2entry_win32.cpp
    DEF ${CMAKE_SOURCE_DIR}/tarrowin/entry/vst2-${_vst2_arch}.def
    EXPORTS ${_vst2_exports})

  if(TARROWIN_TESTS AND NOT TARROWIN_FUZZ_ONLY)
    # A console host of ours that loads the real DLL through LoadLibrary.
    file(GLOB _vst2_host_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/vst2host/winhost/*.cpp)
    add_executable(vst2host ${_vst2_host_sources})
    target_link_libraries(vst2host PRIVATE tarrowin_flags user32 gdi32 kernel32)
    target_include_directories(vst2host PRIVATE ${CMAKE_SOURCE_DIR})
    target_include_directories(vst2host SYSTEM PRIVATE ${TARROWIN_STB_DIR})
    add_dependencies(vst2host tarrowin_vst2)
    # With the asset folder it also opens the editor in a window of its own
    # (the test command runs it under Xvfb) and checks what it shows.
    add_test(NAME vst2host COMMAND ${TARROWIN_TEST_RUNNER} $<TARGET_FILE:vst2host> $<TARGET_FILE:tarrowin_vst2> ${CMAKE_SOURCE_DIR}/tarrowin/assets)
    # About 8 s normally under wine: a hang fails after two minutes.
    set_tests_properties(vst2host PROPERTIES TIMEOUT 120)
    # What the editor looks like in a host: <build>/editor.png, which must be
    # the picture docs/editor.png shows (within the rounding of a build). When
    # the editor changes on purpose, the new <build>/editor.png replaces it.
    add_test(NAME editor_screenshot COMMAND ${TARROWIN_TEST_RUNNER} $<TARGET_FILE:vst2host> --screenshot ${CMAKE_BINARY_DIR}/editor.png
             $<TARGET_FILE:tarrowin_vst2> ${CMAKE_SOURCE_DIR}/docs/editor.png)
    # About 3 s normally under wine: a hang fails after two minutes.
    set_tests_properties(editor_screenshot PROPERTIES TIMEOUT 120)
    # A measurement, not a test: the longest callback of the DLL under a flood
    # of host changes (cmake/wine-run.sh build/<preset>/vst2flood <DLL>).
    add_executable(vst2flood ${CMAKE_SOURCE_DIR}/bench/win/vst2flood.cpp)
    target_link_libraries(vst2flood PRIVATE tarrowin_flags)
    target_include_directories(vst2flood PRIVATE ${CMAKE_SOURCE_DIR})
    add_dependencies(vst2flood tarrowin_vst2)
  endif()
endif()
