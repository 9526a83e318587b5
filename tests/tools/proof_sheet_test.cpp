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

// fennrow-proof on dir with its options: the exit code, and what it printed.
struct proof_run {
    int exit_code = -1;
    std::string out;
    std::vector<sheet_page> pages;
};
proof_run run_proof(const std::string& dir, const std::string& options)
{
    proof_run run;
    // A story that never ends its reading is stopped after a minute, and fails.
    run.exit_code = run_command("timeout 60 '" FENNROW_PROOF "' " + options + " '" + dir + "' '" + dir +
                                "/sheet.png' > '" + dir + "/proof.out' 2>&1");
    run.out = read_file(dir + "/proof.out");
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("page ", 0) != 0) continue;
        std::istringstream words(line);
        sheet_page p;
        std::string word, number;
        words >> word >> number >> p.label >> word >> p.frame >> word >> p.x >> p.y >> p.width >> p.height;
        run.pages.push_back(p);
    }
    return run;
}

// Stories that go round in a ring end their reading where they would repeat,
// with a note, whether or not the reader is ever waited for.
TEST(proof_sheet, rings_of_scripts_end_where_the_story_repeats)
{
    struct ring {
        const char* name;
        std::map<std::string, std::string> scripts;
        std::string note;
    };
    const std::string repeat = "the story goes back to the start of data/000_0001.txt: the reading ends here";
    const ring rings[] = {
        {"two scripts switching to each other", {{"000_0001.txt", "あ\n[scene_02:txt]"}, {"scene_02.txt", "い\n[000_0001:txt]"}},
         repeat},
        {"a wait, then a switch to itself", {{"000_0001.txt", "あ▲\n[000_0001:txt]"}}, repeat},
        {"a full page, then a switch to itself", {{"000_0001.txt", page_of("あ") + "[000_0001:txt]"}}, repeat},
        {"a switch to itself and nothing else", {{"000_0001.txt", "[000_0001:txt]"}},
         "the story goes on without showing anything: the reading ends here"},
    };
    for (const ring& r : rings) {
        SCOPED_TRACE(r.name);
        std::string dir = story_dir(r.scripts);
        proof_run run = run_proof(dir, "");
        EXPECT_EQ(run.exit_code, 0) << run.out;
        EXPECT_NE(run.out.find(r.note), std::string::npos) << run.out;
        ASSERT_EQ(run.pages.size(), 1u) << run.out;
        EXPECT_EQ(run.pages[0].label, "000_0001.txt:1");
    }
}

// --every-wait puts a cell at every wait, --scale chooses the cell's size,
// and a cell whose background picture is missing is framed in red.
TEST(proof_sheet, every_wait_scale_and_missing_pictures)
{
    std::string dir = story_dir({{"000_0001.txt", "あ▲い▲\nう▲\n" + page_of("え") + "お■"}});
    proof_run run = run_proof(dir, "--every-wait --scale 2");
    EXPECT_EQ(run.exit_code, 0) << run.out;
    std::vector<std::string> labels;
    for (const sheet_page& p : run.pages) labels.push_back(p.label);
    // Three "▲", the first page's end (its last line), the second page's end where the story ends.
    EXPECT_EQ(labels, (std::vector<std::string>{"000_0001.txt:1", "000_0001.txt:1", "000_0001.txt:2", "000_0001.txt:16",
                                                "000_0001.txt:19"}));
    ASSERT_FALSE(run.pages.empty());
    EXPECT_EQ(run.pages[0].width, 400);
    EXPECT_EQ(run.pages[0].height, 300);
    EXPECT_GT(run.pages[1].frame, run.pages[0].frame);
    EXPECT_EQ(run.out.find("missing"), std::string::npos);

    // Without --every-wait the same story is two pages.
    EXPECT_EQ(run_proof(dir, "").pages.size(), 2u);

    dir = story_dir({{"000_0001.txt", "[bg_river:jpg]あ▲\n[bg_nopic:jpg]い■"}});
    write_file(dir + "/data/bg_river.jpg", read_file(std::string(FENNROW_BINARY_DIR) + "/game/data/bg_river.jpg"));
    run = run_proof(dir, "--every-wait");
    ASSERT_EQ(run.pages.size(), 2u) << run.out;
    EXPECT_EQ(run.out.find("missing data/bg_river.jpg"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("cell 216 8 200 150 missing data/bg_nopic.jpg"), std::string::npos) << run.out;
    rgb_picture sheet = read_png(dir + "/sheet.png");
    ASSERT_GT(sheet.width, 0);
    const unsigned char* corner = sheet.at(run.pages[1].x, run.pages[1].y);
    EXPECT_EQ(std::vector<int>(corner, corner + 3), (std::vector<int>{255, 32, 32}));
    corner = sheet.at(run.pages[0].x, run.pages[0].y);
    EXPECT_NE(std::vector<int>(corner, corner + 3), (std::vector<int>{255, 32, 32}));
}

TEST(proof_sheet, command_line)
{
    std::string dir = story_dir({{"000_0001.txt", "あ■"}});
    EXPECT_EQ(run_command("'" FENNROW_PROOF "' --version > '" + dir + "/v.out'"), 0);
    EXPECT_EQ(read_file(dir + "/v.out").rfind("fennrow-proof ", 0), 0u);
    EXPECT_EQ(run_command("'" FENNROW_PROOF "' --help > /dev/null"), 0);
    EXPECT_EQ(run_command("'" FENNROW_PROOF "' '" + dir + "' > /dev/null 2>&1"), 2);
    EXPECT_EQ(run_command("'" FENNROW_PROOF "' --scale 3 '" + dir + "' s.png > /dev/null 2>&1"), 2);
    EXPECT_EQ(run_command("'" FENNROW_PROOF "' '" + dir + "/nowhere' '" + dir + "/s.png' > /dev/null 2>&1"), 2);
}

}  // namespace
