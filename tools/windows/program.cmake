# The Windows program a reader starts, Fennrow.exe: included at the end of
# tools/windows/windows.cmake, once the player's target exists.

# The reader's folders: the known folder %APPDATA% (shell32, ole32, uuid),
# the command line as UTF-16 (shell32) and the hash that names a story
# folder's saved games (bcrypt).
target_link_libraries(fennrow_platform PUBLIC shell32 ole32 uuid bcrypt)
