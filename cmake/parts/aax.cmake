# The AAX plug-in DLL (64-bit only: tarrowin-aax-x64.dll on win64), the bundle
# folder hosts look for around it, its export check and the test host that
# loads it under wine. The native and 32-bit builds have no AAX deliverable.

# The AAX plug-in exists for x64 only, and its tests drive it with the x64
# calling convention.
list(APPEND TARROWIN_TESTS_64BIT_ONLY "/tests/plugkit/aax/" "/tests/interfaces/aax/")

# The adapter calls objects that the host's compiler made: they carry no type
# information of this build, so the sanitizer's vptr check cannot apply to them.
if(TARROWIN_SANITIZE MATCHES "undefined")
  file(GLOB _aax_sources ${CMAKE_SOURCE_DIR}/plugkit/aax/*.cpp)
  set_source_files_properties(${_aax_sources} PROPERTIES COMPILE_OPTIONS -fno-sanitize=vptr)
endif()

if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_aax_exports "ACFStartup;ACFShutdown;ACFRegisterPlugin;ACFRegisterComponent;ACFGetClassFactory;ACFCanUnloadNow;ACFGetSDKVersion;PlugkitEnumerateTFX")

  tarrowin_add_deliverable(
    NAME tarrowin_aax
    OUTPUT tarrowin-aax-x64
    SOURCES ${CMAKE_SOURCE_DIR}/tarrowin/entry/aaxentry_win32.cpp
    DEF ${CMAKE_SOURCE_DIR}/tarrowin/entry/aax-x64.def
    EXPORTS ${_aax_exports})
  # The bundle: <name>.aaxplugin/Contents/x64/<name>.aaxplugin holds the DLL.
  set(_aax_bundle ${CMAKE_BINARY_DIR}/deliverables/tarrowin-aax-x64.aaxplugin)
  add_custom_command(TARGET tarrowin_aax POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_aax_bundle}/Contents/x64
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tarrowin_aax> ${_aax_bundle}/Contents/x64/tarrowin-aax-x64.aaxplugin)

  if(TARROWIN_TESTS AND NOT TARROWIN_FUZZ_ONLY)
    # A console host of ours that loads the real DLL through LoadLibrary.
    file(GLOB _aax_host_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/aaxhost/winhost/*.cpp)
    if(_aax_host_sources)
      add_executable(aaxhost ${_aax_host_sources})
      target_link_libraries(aaxhost PRIVATE tarrowin_flags kernel32 user32)
      target_include_directories(aaxhost PRIVATE ${CMAKE_SOURCE_DIR})
      add_dependencies(aaxhost tarrowin_aax)
      add_test(NAME aaxhost COMMAND ${TARROWIN_TEST_RUNNER} $<TARGET_FILE:aaxhost> $<TARGET_FILE:tarrowin_aax>)
      # The same checks on the binary inside the bundle, as hosts load it.
      add_test(NAME aaxhost_bundle COMMAND ${TARROWIN_TEST_RUNNER} $<TARGET_FILE:aaxhost> ${_aax_bundle}/Contents/x64/tarrowin-aax-x64.aaxplugin)
      # Seconds normally under wine: a hang fails after two minutes. Each run
      # presses Alt for the whole desktop around an Alt-click (the plug-in
      # reads the key's asynchronous state), so the two take turns: one run's
      # release must not fall inside the other's click.
      set_tests_properties(aaxhost aaxhost_bundle PROPERTIES TIMEOUT 120 RESOURCE_LOCK desktop-alt-key)
    endif()
  endif()
endif()
