// fennrow-replay: runs the game on the headless platform with scripted input,
// writing a trace, chosen frames as PNG and the engine state at the end.
// Exits with the game's exit code. With --proof-sheet it reads the story
// through by itself, turning each page as soon as it is complete, and writes
// every page as the reader saw it before the turn onto one sheet.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/platform.h"
#include "platform/system/player.h"
#include "script/script.h"
#include "shell/engine_state.h"
#include "shell/shell.h"
#include "tools/proof_sheet.h"

static std::string state_path;
static std::string proof_path, pages_dir;
static std::string data_dir;   // --data: the story's data/ read from there, the saves kept in --dir

static void usage()
{
    std::fprintf(stderr,
                 "usage: fennrow-replay [--dir DIR] [--input FILE] [--trace FILE] [--frames N,M,... --frames-dir DIR]\n"
                 "                      [--max-frames N] [--state FILE] [--fail-init] [--audio FILE.wav]\n"
                 "                      [--stop-after-writes N] [--fail-after-writes N] [--frame-changes FILE]\n"
                 "                      [--proof-sheet FILE.png [--pages-dir DIR]] [--data DIR]\n");
    std::exit(2);
}

// A game text as a JSON string; bytes above 0x7F (Shift-JIS) are kept as \u00XX.
static void write_json_text(FILE* out, const char* text)
{
    std::fputc('"', out);
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
        if (*p == '"' || *p == '\\') std::fprintf(out, "\\%c", *p);
        else if (*p < 0x20 || *p >= 0x7F) std::fprintf(out, "\\u%04x", *p);
        else std::fputc(*p, out);
    }
    std::fputc('"', out);
}

static void write_state()
{
    if (state_path.empty()) return;
    FILE* out = std::fopen(state_path.c_str(), "wb");
    if (!out) return;
    std::fprintf(out, "{\n  \"script_pos\": %d,\n  \"script_path\": ", script_pos);
    write_json_text(out, script_path);
    std::fprintf(out, ",\n  \"script_end\": %d,\n  \"page_count\": %d,\n  \"page_starts\": [", script_end, page_count);
    for (int k = 1; k < page_count && k < page_starts_capacity; k++)
        std::fprintf(out, "%s%d", k > 1 ? ", " : "", page_starts[k]);
    std::fprintf(out, "],\n  \"page_start_pos\": %d,\n  \"pen_x\": %d,\n  \"pen_y\": %d,\n", page_start_pos, pen_x, pen_y);
    const struct { const char* name; const char* value; } texts[] = {
        {"background_path", background_path},
        {"page_background_path", page_background_path},
        {"bgm_path", bgm_path},
    };
    for (const auto& t : texts) {
        std::fprintf(out, "  \"%s\": ", t.name);
        write_json_text(out, t.value);
        std::fprintf(out, ",\n");
    }
    std::fprintf(out,
                 "  \"frame_visible\": %d,\n  \"dim_background\": %d,\n  \"load_request\": %d,\n"
                 "  \"script_restart\": %d,\n  \"text_layer\": %d,\n  \"time_ms\": %lld,\n  \"frames\": %ld\n}\n",
                 frame_visible, dim_background, load_request, script_restart, text_layer, headless_time_us() / 1000,
                 headless_frame_count());
    // Each sound channel: its handle, its volume (-1: no sound) and whether it is sounding;
    // written over the closing brace, so that the fields above stay as they are.
    long end = std::ftell(out);
    std::fseek(out, end - 3, SEEK_SET);
    std::fprintf(out, ",\n  \"bgm_sound\": %d,\n  \"bgm_volume\": %d,\n  \"bgm_playing\": %d,\n"
                 "  \"se_sound\": %d,\n  \"se_volume\": %d,\n  \"se_playing\": %d\n}\n",
                 bgm_sound, headless_sound_volume(bgm_sound), headless_sound_playing(bgm_sound), se_sound,
                 headless_sound_volume(se_sound), headless_sound_playing(se_sound));
    std::fclose(out);
}

int main(int argc, char** argv)
{
    headless_options options;
    std::string dir;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage();
            return argv[++i];
        };
        if (arg == "--dir") dir = value();
        else if (arg == "--input") options.input_path = value();
        else if (arg == "--trace") options.trace_path = value();
        else if (arg == "--frames-dir") options.frames_dir = value();
        else if (arg == "--max-frames") options.max_frames = std::atol(value().c_str());
        else if (arg == "--state") state_path = value();
        else if (arg == "--fail-init") options.fail_init = true;
        else if (arg == "--audio") options.audio_path = value();
        else if (arg == "--frame-changes") options.changes_path = value();
        else if (arg == "--stop-after-writes") options.stop_after_writes = std::atol(value().c_str());
        else if (arg == "--fail-after-writes") options.fail_after_writes = std::atol(value().c_str());
        else if (arg == "--proof-sheet") proof_path = value();
        else if (arg == "--pages-dir") pages_dir = value();
        else if (arg == "--data") data_dir = value();
        else if (arg == "--frames") {
            std::string list = value();
            for (const char* p = list.c_str(); *p;) {
                char* end;
                long n = std::strtol(p, &end, 10);
                if (end == p) usage();
                options.dump_frames.push_back(n);
                p = *end == ',' ? end + 1 : end;
            }
        } else usage();
    }
    if (!options.dump_frames.empty() && options.frames_dir.empty())
        options.frames_dir = std::filesystem::current_path().string();
    // Files named on the command line are relative to where the tool was started.
    if (!pages_dir.empty() && proof_path.empty()) usage();
    for (std::string* path : {&options.input_path, &options.trace_path, &options.frames_dir, &state_path, &options.audio_path,
                              &options.changes_path, &proof_path, &pages_dir, &data_dir})
        if (!path->empty()) *path = std::filesystem::absolute(*path).string();
    if (!dir.empty() && chdir(dir.c_str()) != 0) {
        std::fprintf(stderr, "fennrow-replay: cannot enter %s\n", dir.c_str());
        return 2;
    }
    if (!data_dir.empty()) set_data_folder(data_dir.c_str());
    std::error_code made;
    if (!pages_dir.empty()) std::filesystem::create_directories(pages_dir, made);
    if (!proof_path.empty()) {
        proof_options proof;
        proof.sheet_path = proof_path;
        proof.pages_dir = pages_dir;
        start_proof_reading(proof, options);
    }
    if (headless_select(options) != 0) return 2;
    std::atexit(write_state);
    return fennrow_main();
}
