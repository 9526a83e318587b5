# The game and the programs built on it, the same on every system: the
# player, the replay tool and the script checker. Included by the top
# CMakeLists.txt and by the Windows build, after each has made fennrow_platform.

# The game: everything but the entry point, so that tests and tools link it too.
file(GLOB game_sources CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/shell/*.cpp ${CMAKE_SOURCE_DIR}/script/*.cpp ${CMAKE_SOURCE_DIR}/menu/*.cpp)
list(FILTER game_sources EXCLUDE REGEX "/shell/main\\.cpp$")
add_library(fennrow_game STATIC ${game_sources})
target_include_directories(fennrow_game PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(fennrow_game PUBLIC fennrow_platform)

add_executable(fennrow shell/main.cpp)
target_link_libraries(fennrow PRIVATE fennrow_game)

add_executable(fennrow-replay tools/replay.cpp tools/proof_sheet.cpp)
target_link_libraries(fennrow-replay PRIVATE fennrow_game)

# The script checker: the story's scripts read and walked with the game's own rules.
add_executable(fennrow-check tools/check.cpp tools/story_text.cpp)
target_link_libraries(fennrow-check PRIVATE fennrow_game)
