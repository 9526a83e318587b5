# The unit tests for Windows: every GoogleTest program under tests/ that can
# hold on Windows, built against GoogleTest from tools/windows/build's cache
# and registered with CTest so that `ctest` in build-windows runs each under
# Wine (the toolchain's CMAKE_CROSSCOMPILING_EMULATOR), one Wine start per
# program. tests/windows/unit_tests.sh runs them in a fresh Wine prefix.
# They are built apart from the programs (target windows_unit_tests), so that
# tools/windows/build stays quick. Included from the end of windows.cmake.
enable_testing()
find_package(GTest REQUIRED)

# The test programs left out, each with the reason it cannot hold here.
set(windows_excluded_tests
  # The window tests drive a real X window with xdotool and X11 calls; the
  # Windows window is tried by tests/windows/window_test.sh instead.
  realwindow
  # It checks the generated code page 932 table against the C library's
  # converter (iconv), which Windows lacks; the table itself is the same
  # compiled data on both systems.
  sjis_table_test
  # It encodes its MP3 fixtures with LAME, which has no Windows build here.
  sound_test
)
# Single cases left out of a program that otherwise runs (PROGRAM:SUITE.CASE,
# given to it as a negative gtest filter), each with its reason.
set(windows_excluded_cases
  # Named pipes (mkfifo) and symbolic links at the game's file names: POSIX
  # file kinds that Windows folders do not hold.
  files_test:files.pipes_devices_and_huge_files_cost_little
  files_test:files.reader_for_loaders
  files_test:files.what_stands_at_a_name
  image_files_test:image_files_test.only_regular_files_of_a_usable_size_are_read
  save_files_test:save_files.whatever_stands_at_a_temporary_name_is_replaced_never_followed
  save_files_test:save_files.finishing_a_save_moves_no_link_into_the_slot
  save_screens_test:save_screen.slot_files_that_exist_but_cannot_be_read_are_left_alone
  # Two players in forked processes, held apart by pipes: Windows has no fork.
  save_files_test:save_files.two_players_saving_into_one_slot_never_mix_their_games
  save_files_test:save_files.a_lock_held_for_good_refuses_the_save_and_keeps_the_slot
  # A death test runs the whole case again in a new process on Windows, so
  # the trace's name, made from the process id, is not the one it looks at.
  headless_test:headless_death.max_frames_exits_after_that_frame
  # The same: each stop re-run in a new process makes its own slot folder,
  # so the save it stops lands where the case does not look.
  save_files_test:save_files.a_save_stopped_between_any_two_writes_leaves_a_whole_game
  # Linux desktop settings: the fonts fontconfig is told of (FONTCONFIG_FILE;
  # Windows takes the font beside the program) and the pictures folder
  # (XDG_PICTURES_DIR).
  text_test:text.no_japanese_font_fails_start_up_with_one_line
  reader_controls_test:reader_controls.f12_writes_the_frame_into_the_pictures_folder
  reader_controls_test:reader_controls.f12_into_a_folder_that_cannot_be_made_is_a_message
  # Windows names ignore case: data/000_0001.TXT opens as data/000_0001.txt,
  # so the checker's hint about a name that differs only in case never comes.
  check_test:check.fixed_pictures_of_the_game
  check_test:check.each_mistake_at_its_line_and_column
  # The replay tool takes its arguments through the C runtime's narrow
  # command line, in the code page of Wine's locale rather than UTF-8, so a
  # --data folder with a Japanese name does not reach it whole (the player's
  # own command line is read in UTF-16).
  data_folder_test:data_folder.the_demo_plays_from_a_japanese_folder_as_from_its_own_data
  # It bounds the processor time of each rejection at 10 ms, and the
  # processor time Wine reports moves in steps of 10 ms.
  image_files_test:image_files_test.rejected_pictures_cost_little
  # Its last ring, a script that only switches to itself, is read again
  # 200,000 times before the proof tool gives up; under Wine every read is
  # several calls to its server, minutes in all (2 s on Linux).
  proof_sheet_test:proof_sheet.rings_of_scripts_end_where_the_story_repeats
)

# The programs the tests run are named by their Windows paths (Wine's Z:
# drive is the machine's /), so that they start from any current folder.
function(windows_path out path)
  set(${out} "Z:${path}" PARENT_SCOPE)
endfunction()

# The author's tools the tool tests run, built as on Linux.
file(RELATIVE_PATH windows_tools_to_data /bin /data)
add_executable(fennrow-story EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tools/story.cpp ${CMAKE_SOURCE_DIR}/tools/story_text.cpp)
target_link_libraries(fennrow-story PRIVATE fennrow_platform)
target_compile_definitions(fennrow-story PRIVATE FENNROW_TOOLS_TO_DATA="${windows_tools_to_data}")
add_executable(fennrow-proof EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tools/proof.cpp ${CMAKE_SOURCE_DIR}/tools/proof_sheet.cpp)
target_link_libraries(fennrow-proof PRIVATE fennrow_game)

add_library(fennrow_test_support STATIC EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/test_support.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/windows/test_system.cpp)
target_link_libraries(fennrow_test_support PUBLIC fennrow_game psapi)
target_compile_definitions(fennrow_test_support PRIVATE FENNROW_REPLAY="Z:$<TARGET_FILE:fennrow-replay>")

file(GLOB_RECURSE windows_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*_test.cpp)
set(windows_unit_tests)
foreach(src ${windows_test_sources})
  get_filename_component(name ${src} NAME_WE)
  file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR}/tests ${src})
  get_filename_component(folder ${relative} DIRECTORY)
  if(name IN_LIST windows_excluded_tests OR folder IN_LIST windows_excluded_tests)
    continue()
  endif()
  add_executable(${name} EXCLUDE_FROM_ALL ${src})
  target_link_libraries(${name} PRIVATE fennrow_test_support fennrow_game GTest::gtest_main GTest::gmock)
  # The POSIX calls some test files make (see posix_calls.h).
  target_include_directories(${name} BEFORE PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/windows/include)
  target_compile_options(${name} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/support/windows/posix_calls.h)
  target_compile_definitions(${name} PRIVATE
    FENNROW_SOURCE_DIR="Z:${CMAKE_SOURCE_DIR}"
    FENNROW_BINARY_DIR="Z:${CMAKE_BINARY_DIR}"
    FENNROW_REPLAY="Z:$<TARGET_FILE:fennrow-replay>"
    FENNROW_CHECK="Z:$<TARGET_FILE:fennrow-check>"
    FENNROW_STORY="Z:$<TARGET_FILE:fennrow-story>"
    FENNROW_PROOF="Z:$<TARGET_FILE:fennrow-proof>"
    FENNROW_PLAYER="Z:$<TARGET_FILE:fennrow>"
    FENNROW_PROBE="")
  if(NOT folder STREQUAL "platform")
    add_dependencies(${name} fennrow fennrow-replay fennrow-check fennrow-story fennrow-proof)
  endif()
  set(filter)
  foreach(case ${windows_excluded_cases})
    if(case MATCHES "^${name}:(.*)$")
      list(APPEND filter ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(filter)
    list(JOIN filter ":" filter)
    set(filter "--gtest_filter=-${filter}")
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 ${filter})
  set_tests_properties(${name} PROPERTIES LABELS unit TIMEOUT 900)
  list(APPEND windows_unit_tests ${name})
endforeach()

# Every build replays the fuzz harnesses' seed corpus, as on Linux.
file(GLOB windows_fuzz_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
foreach(src ${windows_fuzz_sources})
  get_filename_component(name ${src} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" reader ${name})
  add_executable(${name}_replay EXCLUDE_FROM_ALL ${src} ${CMAKE_SOURCE_DIR}/fuzz/corpus_main.cpp)
  target_link_libraries(${name}_replay PRIVATE fennrow_game)
  target_compile_options(${name}_replay PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/support/windows/posix_calls.h)
  add_test(NAME ${name}_corpus COMMAND ${name}_replay Z:${CMAKE_SOURCE_DIR}/fuzz/corpus/${reader})
  set_tests_properties(${name}_corpus PROPERTIES LABELS unit)
  list(APPEND windows_unit_tests ${name}_replay)
endforeach()
add_custom_target(windows_unit_tests DEPENDS ${windows_unit_tests} fennrow fennrow-replay fennrow-check)

# The demo story through its own checker, as on Linux.
add_test(NAME demo_story_check COMMAND fennrow-check --werror Z:${CMAKE_BINARY_DIR}/game)
set_tests_properties(demo_story_check PROPERTIES LABELS unit)
