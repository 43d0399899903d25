# Compiler settings shared by every target.
add_library(tarrowin_flags INTERFACE)
target_compile_options(tarrowin_flags INTERFACE -ffp-contract=off -Wall -Wextra -Wno-unused-parameter)
target_compile_definitions(tarrowin_flags INTERFACE $<$<BOOL:${WIN32}>:__USE_MINGW_ANSI_STDIO=1 WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601>)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "i686|i386|x86$")
  set(TARROWIN_X86 ON)
  target_compile_options(tarrowin_flags INTERFACE -msse2 -mfpmath=sse -mstackrealign)
  if(WIN32)
    # The 32-bit Windows heap aligns to 8 bytes: anything that needs more goes
    # through the aligned allocation functions.
    target_compile_options(tarrowin_flags INTERFACE -faligned-new=8)
  endif()
else()
  set(TARROWIN_X86 OFF)
endif()

if(WIN32)
  target_link_options(tarrowin_flags INTERFACE -static -static-libgcc -static-libstdc++)
  set(TARROWIN_PLATFORM_LIBS user32 gdi32 kernel32 shell32)
else()
  find_package(Threads REQUIRED)
  set(TARROWIN_PLATFORM_LIBS Threads::Threads ${CMAKE_DL_LIBS})
endif()

set(TARROWIN_STB_DIR /usr/include/stb)

set(TARROWIN_SANITIZE "" CACHE STRING "Sanitizers for the native build: address,undefined | thread")
if(TARROWIN_SANITIZE)
  target_compile_options(tarrowin_flags INTERFACE -fsanitize=${TARROWIN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(tarrowin_flags INTERFACE -fsanitize=${TARROWIN_SANITIZE})
  target_compile_definitions(tarrowin_flags INTERFACE TARROWIN_SANITIZED=1)
endif()

# Keep _win32 files for Windows, _posix files for the native build.
function(tarrowin_filter_platform var)
  set(list ${${var}})
  if(WIN32)
    list(FILTER list EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER list EXCLUDE REGEX "_win32\\.cpp$")
  endif()
  set(${var} ${list} PARENT_SCOPE)
endfunction()

if(TARROWIN_FUZZ)
  target_compile_options(tarrowin_flags INTERFACE -fsanitize=fuzzer-no-link)
endif()
