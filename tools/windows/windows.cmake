# The Windows build, cross-compiled with tools/windows/mingw-w64.cmake (see
# tools/windows/build): the player, the replay tool and the checker, each in
# bin/ with the DLLs it loads beside it, and the demo's data in game/data/
# copied from FENNROW_DATA_FROM (the Linux build's game/data, drawn by its
# own tools). The game's code is the same; the platform takes its windows/
# files where a family differs by system.
find_package(PkgConfig REQUIRED)
# SDL's own pkg-config flags would rename main to SDL_main and make every
# program a windowed one; the programs take SDL's headers and library only.
pkg_check_modules(SDL2 REQUIRED sdl2)
add_library(sdl2_library INTERFACE)
target_include_directories(sdl2_library SYSTEM INTERFACE ${SDL2_INCLUDE_DIRS})
target_link_directories(sdl2_library INTERFACE ${SDL2_LIBRARY_DIRS})
target_link_libraries(sdl2_library INTERFACE SDL2)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
find_package(Threads REQUIRED)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

file(GLOB_RECURSE platform_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/*.cpp)
list(FILTER platform_sources EXCLUDE REGEX "/posix/")
list(FILTER platform_sources EXCLUDE REGEX "/binary_files\\.cpp$")   # see below
add_library(fennrow_platform STATIC ${platform_sources})
target_include_directories(fennrow_platform PUBLIC ${CMAKE_SOURCE_DIR})
# SDL's own main is not wanted: the programs start at main like on Linux.
target_compile_definitions(fennrow_platform PUBLIC SDL_MAIN_HANDLED)
# winmm: the timer resolution the frames' pacing raises where no
# high-resolution timer is to be had.
target_link_libraries(fennrow_platform PUBLIC
  sdl2_library winmm PkgConfig::FREETYPE PkgConfig::PNG PkgConfig::JPEG PkgConfig::MPG123 Threads::Threads)
# The reader's known folders (the pictures folder for F12).
target_link_libraries(fennrow_platform PUBLIC shell32 ole32 uuid)

# The window's own icon, the one of 64 pixels, built into the player: the
# Linux build's drawing of it, with the rest of the demo's data.
if(NOT FENNROW_DATA_FROM)
  message(FATAL_ERROR "FENNROW_DATA_FROM (the Linux build's game/data) is needed for the window's icon")
endif()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/generated/window_icon.cpp
  COMMAND ${CMAKE_COMMAND} -DIN=${FENNROW_DATA_FROM}/icons/fennrow-64.png -DOUT=${CMAKE_BINARY_DIR}/generated/window_icon.cpp
    -DNAME=window_icon_png -P ${CMAKE_SOURCE_DIR}/tools/embed_file.cmake
  DEPENDS ${FENNROW_DATA_FROM}/icons/fennrow-64.png ${CMAKE_SOURCE_DIR}/tools/embed_file.cmake)
target_sources(fennrow_platform PRIVATE ${CMAKE_BINARY_DIR}/generated/window_icon.cpp)

# Every file the game opens is opened in binary mode, as on Linux: each
# program compiles binary_files.cpp itself (no call reaches it, so from the
# platform's archive the linker would leave it out).
target_sources(fennrow_platform INTERFACE ${CMAKE_SOURCE_DIR}/platform/files/windows/binary_files.cpp)

include(${CMAKE_SOURCE_DIR}/tools/game_programs.cmake)

# The DLLs the programs load: the libraries built by tools/windows/build and
# the compiler's own runtime.
set(library_dlls)
foreach(dll SDL2.dll libfreetype.dll libpng16.dll libjpeg-62.dll libmpg123-0.dll)
  list(APPEND library_dlls ${FENNROW_WINDOWS_PREFIX}/bin/${dll})
endforeach()
# libpng loads zlib, which comes from Debian's MinGW package.
list(APPEND library_dlls /usr/x86_64-w64-mingw32/lib/zlib1.dll)
foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE ${path})
    message(FATAL_ERROR "the compiler's ${runtime} is missing")
  endif()
  list(APPEND library_dlls ${path})
endforeach()
set(windows_dlls)
foreach(dll ${library_dlls})
  get_filename_component(name ${dll} NAME)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/bin/${name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${dll} ${CMAKE_BINARY_DIR}/bin/${name}
    DEPENDS ${dll})
  list(APPEND windows_dlls ${CMAKE_BINARY_DIR}/bin/${name})
endforeach()
add_custom_target(windows_dlls ALL DEPENDS ${windows_dlls})

# The font the text is drawn in, beside the programs as Windows has no
# fontconfig: Debian's IPAGothic, the very file the Linux build draws with.
set(FENNROW_WINDOWS_FONT /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf CACHE FILEPATH
  "The Japanese Gothic font shipped beside the Windows programs")
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/bin/ipag.ttf
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${FENNROW_WINDOWS_FONT} ${CMAKE_BINARY_DIR}/bin/ipag.ttf
  DEPENDS ${FENNROW_WINDOWS_FONT})
add_custom_target(windows_font ALL DEPENDS ${CMAKE_BINARY_DIR}/bin/ipag.ttf)

if(FENNROW_DATA_FROM)
  add_custom_target(windows_data ALL
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${FENNROW_DATA_FROM} ${CMAKE_BINARY_DIR}/game/data
    COMMENT "Copying the demo's data")
endif()

include(${CMAKE_SOURCE_DIR}/tools/windows/program.cmake)
include(${CMAKE_SOURCE_DIR}/tools/windows/unit_tests.cmake)
