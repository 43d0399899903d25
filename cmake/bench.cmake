find_package(benchmark REQUIRED)
file(GLOB _bench_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
foreach(f ${_bench_files})
  get_filename_component(n ${f} NAME_WE)
  add_executable(bench_${n} ${f})
  target_link_libraries(bench_${n} PRIVATE tarrowin_code benchmark::benchmark_main)
  # The programs say in their output which build they measure (a program with
  # its own main is linked with it instead of the library's).
  target_compile_definitions(bench_${n} PRIVATE TARROWIN_BENCH_BUILD_TYPE="${CMAKE_BUILD_TYPE}")
  # A benchmark may compare with a reference library (bench/<name>.libs lists them).
  if(EXISTS ${CMAKE_SOURCE_DIR}/bench/${n}.libs)
    file(STRINGS ${CMAKE_SOURCE_DIR}/bench/${n}.libs _libs)
    target_link_libraries(bench_${n} PRIVATE ${_libs})
  endif()
endforeach()
