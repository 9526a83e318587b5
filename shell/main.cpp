// The player's entry point: the game on the real window. The one option,
// --trace FILE, is for whoever studies a session; the game reads none.
// --help and --version answer and end before anything starts.
#include <cstdio>
#include <cstring>

#include "platform/system/player.h"
#include "shell/shell.h"

int main(int argc, char** argv)
{
    // A SIGTERM must end the game cleanly even while the window is still opening.
    catch_end_signals();
    // Where no launcher has chosen the story and the folder for saved games
    // (Windows), the program does it here and takes its own command line.
    int ended = enter_reader_folders(&argc, &argv);
    if (ended >= 0)
        return ended;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("fennrow %s\n", FENNROW_VERSION);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::printf("usage: fennrow [--trace FILE]\n"
                    "The player of Fennrow: reads the story in ./data/ and saves into the working folder.\n"
                    "The launcher (fennrow(6)) starts it in the reader's own folder.\n"
                    "  --trace FILE  write the trace of the session to FILE\n"
                    "  --help        show this help and end\n"
                    "  --version     show the version and end\n");
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--trace") == 0) {
        if (open_player_trace(argv[2]) != 0) {
            std::fprintf(stderr, "fennrow: cannot write the trace %s\n", argv[2]);
            return 2;
        }
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: fennrow [--trace FILE | --help | --version]\n");
        return 2;
    }
    // The fixed pictures are decoded while the window opens; the locale and
    // the environment the window takes are set before that thread starts.
    prepare_player_environment();
    start_picture_prefetch(start_pictures, 4);
    return fennrow_main();
}
