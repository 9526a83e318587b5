# The Windows program a reader starts, Fennrow.exe: included at the end of
# tools/windows/windows.cmake, once the player's target exists. A windowed
# program (no console window) with the game's icon, its version information
# and a manifest (DPI-aware, the Windows versions it is made for).

# The reader's folders: the known folder %APPDATA% (shell32, ole32, uuid),
# the command line as UTF-16 (shell32) and the hash that names a story
# folder's saved games (bcrypt).
target_link_libraries(fennrow_platform PUBLIC shell32 ole32 uuid bcrypt)

enable_language(RC)
set_target_properties(fennrow PROPERTIES OUTPUT_NAME Fennrow WIN32_EXECUTABLE ON)

# The version as Windows numbers it, four numbers from debian/changelog's
# (0.1.0 becomes 0.1.0.0; a Debian revision or suffix is left out).
string(REGEX MATCH "^[0-9]+(\\.[0-9]+)*" windows_version "${fennrow_version}")
string(REPLACE "." ";" windows_version_numbers "${windows_version}")
list(LENGTH windows_version_numbers count)
while(count LESS 4)
  list(APPEND windows_version_numbers 0)
  math(EXPR count "${count} + 1")
endwhile()
list(SUBLIST windows_version_numbers 0 4 windows_version_numbers)
string(REPLACE ";" "." windows_version_dots "${windows_version_numbers}")
string(REPLACE ";" "," windows_version_commas "${windows_version_numbers}")
file(STRINGS ${CMAKE_SOURCE_DIR}/LICENSE windows_copyright REGEX "^Copyright " LIMIT_COUNT 1)

# The icon: the game's own icon at every size the Linux build draws, the
# largest kept as PNG inside the .ico as Windows Vista and later read it.
if(NOT FENNROW_DATA_FROM)
  message(FATAL_ERROR "Fennrow.exe's icon comes from the Linux build's game/data/icons: set FENNROW_DATA_FROM")
endif()
set(icon_pictures)
foreach(size 16 24 32 48 64 128)
  list(APPEND icon_pictures ${FENNROW_DATA_FROM}/icons/fennrow-${size}.png)
endforeach()
set(resources ${CMAKE_BINARY_DIR}/resources)
set(windows_icon_file ${resources}/Fennrow.ico)
add_custom_command(OUTPUT ${windows_icon_file}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${resources}
  COMMAND icotool -c -o ${windows_icon_file} ${icon_pictures} -r ${FENNROW_DATA_FROM}/icons/fennrow-256.png
  DEPENDS ${icon_pictures} ${FENNROW_DATA_FROM}/icons/fennrow-256.png
  COMMENT "Making Fennrow.exe's icon")
set(windows_manifest_file ${resources}/Fennrow.manifest)
configure_file(${CMAKE_SOURCE_DIR}/desktop/windows/Fennrow.manifest.in ${windows_manifest_file} @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/desktop/windows/Fennrow.rc.in ${resources}/Fennrow.rc @ONLY)
set_source_files_properties(${resources}/Fennrow.rc PROPERTIES
  OBJECT_DEPENDS "${windows_icon_file};${windows_manifest_file}")
target_sources(fennrow PRIVATE ${resources}/Fennrow.rc)
