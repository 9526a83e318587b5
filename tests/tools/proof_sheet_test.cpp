// The replay tool's proof sheet: one cell per page in reading order, each the
// frame the reader saw at that page's end, shrunk; the full pages beside it;
// pages followed across script switches (a page left by one shown as last
// seen), and a story that goes round in a circle shown once.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

struct rgb_picture {
    int width = 0, height = 0;
    std::vector<unsigned char> px;   // RGB, row by row
    const unsigned char* at(int x, int y) const { return &px[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

rgb_picture read_png(const std::string& path)
{
    rgb_picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    image.format = PNG_FORMAT_RGB;
    picture.px.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.px.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    picture.width = int(image.width);
    picture.height = int(image.height);
    return picture;
}

struct sheet_page {
    std::string label;   // script:line
    long frame = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// Runs the proof sheet on dir; the pages it reports, in order.
std::vector<sheet_page> make_proof(const std::string& dir)
{
    std::string command = "'" FENNROW_REPLAY "' --dir '" + dir + "' --proof-sheet '" + dir + "/sheet.png' --pages-dir '" +
                          dir + "/pages' > '" + dir + "/proof.out' 2>&1";
    EXPECT_EQ(run_command(command), 0) << read_file(dir + "/proof.out");
    std::vector<sheet_page> pages;
    std::istringstream in(read_file(dir + "/proof.out"));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("page ", 0) != 0) continue;
        std::istringstream words(line);
        sheet_page p;
        std::string word, number;
        words >> word >> number >> p.label >> word >> p.frame >> word >> p.x >> p.y >> p.width >> p.height;
        pages.push_back(p);
    }
    return pages;
}

std::string story_dir(const std::map<std::string, std::string>& scripts)
{
    std::string dir = make_temp_dir("proof");
    for (const auto& [name, text] : scripts) write_file(dir + "/data/" + name, sjis(text, true));
    return dir;
}

std::string page_of(const std::string& line)
{
    std::string page;
    for (int i = 0; i < 16; i++) page += line + "\n";
    return page;
}

TEST(proof_sheet, each_cell_is_the_frame_at_its_page_end_shrunk)
{
    std::string dir = story_dir({{"000_0001.txt", page_of("あいうえお") + page_of("{かわ}川のほとり、") + "　おわり■"}});
    std::vector<sheet_page> pages = make_proof(dir);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].label, "000_0001.txt:1");
    EXPECT_EQ(pages[1].label, "000_0001.txt:17");
    EXPECT_EQ(pages[2].label, "000_0001.txt:33");

    // The same story read by clicks of an input script: the frames the proof
    // names are the ones a reader sees when each page waits to be turned.
    std::string frames = std::to_string(pages[0].frame) + "," + std::to_string(pages[1].frame) + "," +
                         std::to_string(pages[2].frame);
    replay_result run = run_replay(dir, "idle click 400 300\nidle click 400 300\n",
                                   "--frames " + frames + " --frames-dir '" + dir + "'");
    int clicks_seen = 0;
    long last_frame = 0;
    for (const std::string& line : run.trace_lines()) {
        long n = 0;
        if (std::sscanf(line.c_str(), "%*f frame %ld", &n) == 1) last_frame = n;
        if (line.find(" input click") != std::string::npos) {
            EXPECT_EQ(last_frame, pages[size_t(clicks_seen)].frame) << "the page turned by click " << clicks_seen + 1;
            clicks_seen++;
        }
    }
    EXPECT_EQ(clicks_seen, 2);

    rgb_picture sheet = read_png(dir + "/sheet.png");
    ASSERT_GT(sheet.width, 0);
    for (size_t k = 0; k < pages.size(); k++) {
        SCOPED_TRACE("page " + std::to_string(k + 1));
        char name[64];
        std::snprintf(name, sizeof name, "/frame_%06ld.png", pages[k].frame);
        rgb_picture dump = read_png(dir + name);
        std::snprintf(name, sizeof name, "/pages/page_%03zu.png", k + 1);
        rgb_picture page = read_png(dir + name);
        ASSERT_EQ(dump.width, 800);
        EXPECT_EQ(page.px, dump.px);

        // Each cell pixel is the rounded mean of the 4 x 4 block of the frame under it.
        ASSERT_EQ(pages[k].width * 4, dump.width);
        ASSERT_EQ(pages[k].height * 4, dump.height);
        int differing = 0;
        for (int y = 0; y < pages[k].height; y++)
            for (int x = 0; x < pages[k].width; x++)
                for (int c = 0; c < 3; c++) {
                    int sum = 0;
                    for (int dy = 0; dy < 4; dy++)
                        for (int dx = 0; dx < 4; dx++) sum += dump.at(x * 4 + dx, y * 4 + dy)[c];
                    differing += sheet.at(pages[k].x + x, pages[k].y + y)[c] != (sum + 8) / 16;
                }
        EXPECT_EQ(differing, 0);
    }
    // The pages are not all alike: the text shows in the cells.
    EXPECT_NE(read_png(dir + "/pages/page_001.png").px, read_png(dir + "/pages/page_002.png").px);
}

TEST(proof_sheet, follows_script_switches_and_stops_where_the_story_repeats)
{
    // A click after the page end and a switch in the trailing commands: one cell for the page.
    std::string dir = story_dir({{"000_0001.txt", page_of("あ") + "▲[scene_02:txt]"}, {"scene_02.txt", "い\nう■"}});
    std::vector<sheet_page> pages = make_proof(dir);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].label, "000_0001.txt:1");
    EXPECT_EQ(pages[1].label, "scene_02.txt:1");

    // A page the reader stopped on at "▲" and a switch then left: it is on the sheet as last seen.
    dir = story_dir({{"000_0001.txt", "あ\nい▲\n[scene_02:txt]"}, {"scene_02.txt", "う■"}});
    pages = make_proof(dir);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].label, "000_0001.txt:1");
    EXPECT_EQ(pages[1].label, "scene_02.txt:1");
    EXPECT_NE(read_file(dir + "/pages/page_001.png"), read_file(dir + "/pages/page_002.png"));

    // A story that ends right after a full page: no empty page after it.
    dir = story_dir({{"000_0001.txt", page_of("あ") + "■"}});
    EXPECT_EQ(make_proof(dir).size(), 1u);

    dir = story_dir({{"000_0001.txt", page_of("あ") + page_of("い") + "[000_0001:txt]"}});
    pages = make_proof(dir);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].label, "000_0001.txt:17");
}

// The checker, which lays the story out without drawing, and the proof sheet,
// which reads it through, count the demo's pages alike.
TEST(proof_sheet, demo_has_the_pages_the_checker_counts)
{
    std::string game = std::string(FENNROW_BINARY_DIR) + "/game";
    std::string out = make_temp_dir("proof-demo");
    std::vector<sheet_page> pages;
    {
        std::string command = "'" FENNROW_REPLAY "' --dir '" + game + "' --proof-sheet '" + out + "/sheet.png' > '" + out +
                              "/proof.out' 2>&1";
        ASSERT_EQ(run_command(command), 0) << read_file(out + "/proof.out");
        std::istringstream in(read_file(out + "/proof.out"));
        for (std::string line; std::getline(in, line);)
            if (line.rfind("page ", 0) == 0) pages.push_back({});
    }
    run_command("'" FENNROW_CHECK "' '" + game + "' > '" + out + "/check.out'");
    std::string check = read_file(out + "/check.out");
    std::string summary = check.substr(check.rfind('\n', check.size() - 2) + 1);
    EXPECT_NE(summary.find(", " + std::to_string(pages.size()) + " pages, "), std::string::npos)
        << summary << " vs " << pages.size() << " pages on the sheet";
}

}  // namespace
