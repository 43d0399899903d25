# stb_truetype with its edge sort routed through plugkit's stable sort: a
# patched copy of the Debian header is generated into <build>/generated/ at
# build time (see cmake/patch-stbtruetype.cmake). Include it as
# "stb_truetype_stable.h".
set(TARROWIN_STBTT_INPUT ${TARROWIN_STB_DIR}/stb_truetype.h)
set(TARROWIN_STBTT_OUTPUT ${CMAKE_BINARY_DIR}/generated/stb_truetype_stable.h)
add_custom_command(
  OUTPUT ${TARROWIN_STBTT_OUTPUT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ${CMAKE_COMMAND} -DINPUT=${TARROWIN_STBTT_INPUT} -DOUTPUT=${TARROWIN_STBTT_OUTPUT}
          -P ${CMAKE_SOURCE_DIR}/cmake/patch-stbtruetype.cmake
  DEPENDS ${TARROWIN_STBTT_INPUT} ${CMAKE_SOURCE_DIR}/cmake/patch-stbtruetype.cmake
  COMMENT "Generating stb_truetype_stable.h (stable edge sort)"
  VERBATIM)
add_custom_target(tarrowin_stbtt_header DEPENDS ${TARROWIN_STBTT_OUTPUT})
add_dependencies(tarrowin_code tarrowin_stbtt_header)

# The generator refuses a header without the expected sort code.
if(TARROWIN_TESTS AND NOT TARROWIN_FUZZ_ONLY)
  add_test(NAME stbtruetype_patch_refuses_unknown_header
           COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/cmake/patch-stbtruetype.cmake
                   -DOUTPUT=${CMAKE_BINARY_DIR}/stbtt-patch-check.h -P ${CMAKE_SOURCE_DIR}/cmake/patch-stbtruetype.cmake)
  set_tests_properties(stbtruetype_patch_refuses_unknown_header PROPERTIES
                       PASS_REGULAR_EXPRESSION "patch-stbtruetype: the insertion sort of the edges not found")
endif()
