// fennrow-proof: reads a story folder through on the headless platform, a
// click at every wait for the reader, and writes every page as the reader saw
// it before the turn onto one PNG, listing each page on standard output.
// Exit code 0, 2 when the folder cannot be read or the sheet written.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/backend/headless/headless.h"
#include "shell/shell.h"
#include "tools/proof_sheet.h"

static void usage(FILE* to, int code)
{
    std::fprintf(to, "usage: fennrow-proof [--every-wait] [--scale 1|2|4] [--pages-dir PAGES] DIR SHEET.png\n"
                     "  reads the story in DIR (DIR/data/000_0001.txt first) and writes its pages onto SHEET.png\n"
                     "  --every-wait  a cell at every wait for the reader, not only at each page's end\n"
                     "  --scale N     cells 1/N of the screen (default 4: a quarter)\n"
                     "  --pages-dir   each cell at full size too, as PAGES/page_001.png, ...\n"
                     "  --help, --version\n");
    std::exit(code);
}

int main(int argc, char** argv)
{
    proof_options proof;
    proof.tool = "fennrow-proof";
    std::string dir, sheet;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(stderr, 2);
            return argv[++i];
        };
        if (arg == "--help") usage(stdout, 0);
        else if (arg == "--version") {
            std::printf("fennrow-proof %s\n", FENNROW_VERSION);
            return 0;
        } else if (arg == "--every-wait") proof.every_wait = true;
        else if (arg == "--pages-dir") proof.pages_dir = value();
        else if (arg == "--scale") {
            std::string n = value();
            if (n != "1" && n != "2" && n != "4") usage(stderr, 2);
            proof.scale = std::atoi(n.c_str());
        } else if (arg.rfind("-", 0) == 0) usage(stderr, 2);
        else if (dir.empty()) dir = arg;
        else if (sheet.empty()) sheet = arg;
        else usage(stderr, 2);
    }
    if (sheet.empty()) usage(stderr, 2);
    proof.sheet_path = std::filesystem::absolute(sheet).string();
    if (!proof.pages_dir.empty()) proof.pages_dir = std::filesystem::absolute(proof.pages_dir).string();
    std::error_code ec;
    if (chdir(dir.c_str()) != 0 || !std::filesystem::is_regular_file("data/000_0001.txt", ec)) {
        std::fprintf(stderr, "fennrow-proof: %s has no data/000_0001.txt\n", dir.c_str());
        return 2;
    }
    if (!proof.pages_dir.empty()) std::filesystem::create_directories(proof.pages_dir, ec);
    headless_options options;
    start_proof_reading(proof, options);
    if (headless_select(options) != 0) return 2;
    return fennrow_main();
}
