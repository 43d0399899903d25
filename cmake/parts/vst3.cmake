# The VST3 plug-in DLL of this build's architecture (tarrowin-vst3-x64.dll on
# win64, tarrowin-vst3-x86.dll on win32), also laid out in the standard VST3
# bundle folder (Tarrowin.vst3/Contents/x86_64-win/Tarrowin.vst3, x86-win for
# 32-bit) beside it; its export check and the test host that loads it under
# wine. The native build has no deliverable.
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(_vst3_arch x64)
    set(_vst3_bundle_arch x86_64-win)
  else()
    set(_vst3_arch x86)
    set(_vst3_bundle_arch x86-win)
  endif()

  tarrowin_add_deliverable(
    NAME tarrowin_vst3
    OUTPUT tarrowin-vst3-${_vst3_arch}
    SOURCES ${CMAKE_SOURCE_DIR}/tarrowin/entry/vst3entry_win32.cpp
    DEF ${CMAKE_SOURCE_DIR}/tarrowin/entry/vst3-${_vst3_arch}.def
    EXPORTS GetPluginFactory InitDll ExitDll bundleEntry bundleExit)

  set(_vst3_bundle_dir ${CMAKE_BINARY_DIR}/deliverables/Tarrowin.vst3/Contents/${_vst3_bundle_arch})
  add_custom_command(TARGET tarrowin_vst3 POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_vst3_bundle_dir}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tarrowin_vst3> ${_vst3_bundle_dir}/Tarrowin.vst3)

  if(TARROWIN_TESTS AND NOT TARROWIN_FUZZ_ONLY)
    # A console host of ours that loads the real DLL through LoadLibrary and
    # reaches it only through its exports and raw vtables.
    file(GLOB _vst3_host_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/vst3host/winhost/*.cpp)
    add_executable(vst3host ${_vst3_host_sources})
    target_link_libraries(vst3host PRIVATE tarrowin_flags kernel32)
    target_include_directories(vst3host PRIVATE ${CMAKE_SOURCE_DIR})
    add_dependencies(vst3host tarrowin_vst3)
    add_test(NAME vst3host COMMAND ${TARROWIN_TEST_RUNNER} $<TARGET_FILE:vst3host> $<TARGET_FILE:tarrowin_vst3>)
    add_test(NAME vst3host_bundle COMMAND ${TARROWIN_TEST_RUNNER} $<TARGET_FILE:vst3host> ${_vst3_bundle_dir}/Tarrowin.vst3 load)
    # Seconds normally under wine: a hang fails after two minutes.
    set_tests_properties(vst3host vst3host_bundle PROPERTIES TIMEOUT 120)
  endif()
endif()
