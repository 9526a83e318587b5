// Fuzz harness for the save-file and page-list readers: the input is a save
// file and a page list (a two-byte little-endian length, then the save file,
// then the page list); both are read as the save screen, the load screen and
// the restore read them. A slot accepted as loadable must hold only values
// the restore can use safely.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "menu/menu.h"
#include "platform/platform.h"

static void write_bytes(const char* path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path, "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char folder[] = "/tmp/fennrow-save-fuzz-XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0) std::abort();
    static std::string made = folder;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(made, ec);
    });
    if (mkdir("data", 0755) != 0) std::abort();
    // A script of 40 cells and its end-of-file cell: cells 1 to 40 are in it.
    std::string script;
    for (int i = 0; i < 39; i++) script += "\x82\xa0";
    script += "\x81\xa1";
    write_bytes("data/000_0001.txt", reinterpret_cast<const uint8_t*>(script.data()), script.size());
    return 0;
}

static saved_game game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    size_t save_size = data[0] | static_cast<size_t>(data[1]) << 8;
    if (save_size > size - 2) save_size = size - 2;
    write_bytes(slot_files[0].save, data + 2, save_size);
    write_bytes(slot_files[0].page_list, data + 2 + save_size, size - 2 - save_size);

    slot_header header;
    read_slot_header(1, 30, &header);
    read_slot_header(1, 256, &header);
    if (header.missing || std::strlen(header.date) > 255 || std::strlen(header.script) > 255) std::abort();
    if (!read_saved_game(1, &game)) return 0;
    int end = script_end_of(game.script_path);
    bool sound = end == 41 && game.page_count >= 0 && game.page_count < 30000 && game.page_start_pos >= 1 &&
                 game.page_start_pos < end && (game.frame_visible == 0 || game.frame_visible == 1) &&
                 (game.dim_background == 0 || game.dim_background == 1);
    for (int k = 1; sound && k <= game.page_count; k++) sound = game.page_starts[k] >= 1 && game.page_starts[k] < end;
    for (const char* path : {game.bgm_path, game.background_path})
        sound = sound && (is_game_path(path) || !std::strcmp(path, " ") || !*path);
    for (const char* text : {game.script_path, game.bgm_path, game.background_path, game.reserved_text[0],
                             game.reserved_text[1], game.reserved_text[2]})
        sound = sound && std::strlen(text) < 32;
    if (!sound) std::abort();
    return 0;
}
