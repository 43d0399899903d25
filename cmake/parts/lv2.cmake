# The LV2 standard's headers (Debian's lv2-dev). Every build sees them through
# a folder of its own that holds only a link named lv2, so that the mingw
# builds never search the native /usr/include.
set(_lv2_headers /usr/include/lv2)
if(NOT EXISTS ${_lv2_headers}/core/lv2.h)
  message(FATAL_ERROR "The LV2 headers are missing: install lv2-dev (tools/setup.sh)")
endif()
set(TARROWIN_LV2_INCLUDE ${CMAKE_BINARY_DIR}/lv2-include)
file(MAKE_DIRECTORY ${TARROWIN_LV2_INCLUDE})
if(NOT EXISTS ${TARROWIN_LV2_INCLUDE}/lv2)
  file(CREATE_LINK ${_lv2_headers} ${TARROWIN_LV2_INCLUDE}/lv2 SYMBOLIC)
endif()
target_include_directories(tarrowin_code SYSTEM PUBLIC ${TARROWIN_LV2_INCLUDE})
