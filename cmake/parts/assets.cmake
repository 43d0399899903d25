# The product editor's pictures and font, compiled into tarrowin_code as
# constant byte arrays (one generated source per file, see embed-file.cmake),
# so every build of the code, tests included, carries them.
set(_asset_dir ${CMAKE_SOURCE_DIR}/tarrowin/assets)
set(_asset_out ${CMAKE_BINARY_DIR}/generated/assets)
set(_assets
  "background.png|backgroundPng"
  "knob-large.png|knobLargePng"
  "knob-small.png|knobSmallPng"
  "switch-on.png|switchOnPng"
  "switch-off.png|switchOffPng"
  "label-font.ttf|labelFontTtf")
foreach(entry ${_assets})
  string(REPLACE "|" ";" pair "${entry}")
  list(GET pair 0 file)
  list(GET pair 1 symbol)
  set(out ${_asset_out}/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_asset_out}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${_asset_dir}/${file} -DOUTPUT=${out} -DSYMBOL=${symbol}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed-file.cmake
    DEPENDS ${_asset_dir}/${file} ${CMAKE_SOURCE_DIR}/cmake/embed-file.cmake
    COMMENT "Embedding ${file}"
    VERBATIM)
  target_sources(tarrowin_code PRIVATE ${out})
endforeach()
