// The script loader's byte rules, its end-of-file cell and the store's bounds.
#include <gtest/gtest.h>

#include "script/script.h"
#include "tests/test_support.h"

namespace {

// Each test writes raw bytes to a file, loads it with load_script and reads the result from the
// global script_cells and script_end. Text starts in cell 1; a CR or a two-byte lead takes the
// next byte as its trail, and other bytes get a cell with trail 0. The store is shared and is not
// cleared between loads, so script_end, not the cells' contents, tells where the current script
// stops.
struct expected_cell {
    int lead, trail;
};

struct loader_case {
    const char* name;
    std::string bytes;
    std::vector<expected_cell> cells; // from cell 1
    // The index of the first cell behind the text, so 1 for an empty file. Normally that cell
    // holds FF, but when the file ends in a lead byte or CR, the FF becomes that byte's trail:
    // "A\x82" fills cells 1 and 2 and gives 3.
    int script_end;
};

class loader_test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(start_headless_platform(), 0); }
    std::string dir = make_temp_dir("loader");
    std::string load(const std::string& bytes, int* result = nullptr)
    {
        std::string path = dir + "/script.txt";
        write_file(path, bytes);
        int r = load_script(path.c_str());
        if (result) *result = r;
        return path;
    }
};

TEST_F(loader_test, byte_rules)
{
    // The lead ranges 81 to 9F and E0 to FC are tried at their edges: 81, 9F, E0 and FC pair up,
    // while 80, A0, DF and FD stand alone.
    const loader_case cases[] = {
        {"empty file", "", {{0xFF, 0}}, 1},
        {"two ASCII bytes", "AB", {{'A', 0}, {'B', 0}, {0xFF, 0}}, 3},
        {"CR LF at the end", "A\r\n", {{'A', 0}, {0x0D, 0x0A}, {0xFF, 0}}, 3},
        {"last byte a lead byte", "A\x82", {{'A', 0}, {0x82, 0xFF}}, 3},
        {"last byte CR", "\r", {{0x0D, 0xFF}}, 2},
        {"CR takes any byte as trail", "\rXY", {{0x0D, 'X'}, {'Y', 0}, {0xFF, 0}}, 3},
        {"lone LF is one byte", "\nA", {{0x0A, 0}, {'A', 0}, {0xFF, 0}}, 3},
        {"two-byte characters", "\x82\xa0\xe0\x40\x9f\xfc",
         {{0x82, 0xA0}, {0xE0, 0x40}, {0x9F, 0xFC}, {0xFF, 0}}, 4},
        {"one-byte high bytes", std::string("\x80\xa0\xa1\xdf\xfd\xfe\xff", 7),
         {{0x80, 0}, {0xA0, 0}, {0xA1, 0}, {0xDF, 0}, {0xFD, 0}, {0xFE, 0}, {0xFF, 0}, {0xFF, 0}}, 8},
        {"lead byte bounds", "\x81\x81\xfc\xfc", {{0x81, 0x81}, {0xFC, 0xFC}, {0xFF, 0}}, 3},
    };
    for (const loader_case& c : cases) {
        SCOPED_TRACE(c.name);
        int result = 0;
        load(c.bytes, &result);
        EXPECT_EQ(result, 1);
        // Only the listed cells are compared; anything behind them may be left from an earlier
        // case.
        for (size_t i = 0; i < c.cells.size(); i++) {
            const script_cell& cell = script_cells[i + 1];
            EXPECT_EQ(cell.lead, c.cells[i].lead) << "cell " << i + 1;
            EXPECT_EQ(cell.trail, c.cells[i].trail) << "cell " << i + 1;
            EXPECT_EQ(cell.terminator, 0) << "cell " << i + 1;
        }
        EXPECT_EQ(script_end, c.script_end);
    }
}

TEST_F(loader_test, shorter_script_leaves_the_old_cells_behind_its_end)
{
    load(std::string(1000, 'x'));
    // The literal is split because a hex escape would otherwise swallow the letters "abcdef". Its
    // 11 bytes make 10 cells, one two-byte character and nine letters, so the end cell is 11.
    load("\x82\xa0" "abcdefghi"); // 10 cells
    EXPECT_EQ(script_cells[1].lead, 0x82);
    for (int i = 2; i <= 10; i++) EXPECT_EQ(script_cells[i].trail, 0);
    EXPECT_EQ(script_cells[11].lead, 0xFF);
    EXPECT_EQ(script_end, 11);
    EXPECT_EQ(script_cells[12].lead, 'x');
    EXPECT_EQ(script_cells[1000].lead, 'x');
    EXPECT_TRUE(at_script_end(11));
    // Cell 12 still holds an old 'x', yet it counts as past the end, because the position decides
    // and not the byte stored there.
    EXPECT_TRUE(at_script_end(12));
    EXPECT_FALSE(at_script_end(10));
}

TEST_F(loader_test, a_ff_byte_inside_the_file_is_ordinary)
{
    // Cells 1 to 3 hold A, FF and B, and the end is 4. Stopping at the first FF cell would lose
    // the B.
    load(std::string("A\xff" "B", 3));
    EXPECT_EQ(script_cells[2].lead, 0xFF);
    EXPECT_EQ(script_end, 4);
    EXPECT_FALSE(at_script_end(2));
}

TEST_F(loader_test, missing_file_leaves_the_store_alone)
{
    load("KEEP");
    EXPECT_EQ(load_script((dir + "/no-such-file.txt").c_str()), 0);
    EXPECT_EQ(script_cells[1].lead, 'K');
    EXPECT_EQ(script_end, 5);
}

TEST_F(loader_test, store_capacity)
{
    // 99,998 bytes fit with their end-of-file cell in cell 99,999.
    load(std::string(99998, 'a'));
    EXPECT_EQ(script_cells[99998].lead, 'a');
    EXPECT_EQ(script_cells[99999].lead, 0xFF);
    EXPECT_EQ(script_end, 99999);

    // A longer file stops at the store's last cell and never writes past it.
    load(std::string(120000, 'b'));
    // Text fills even the last cell, so this script has no FF end cell. Code that walks the cells
    // must stop by at_script_end, which is still false for 99,999.
    EXPECT_EQ(script_cells[99999].lead, 'b');
    EXPECT_EQ(script_end, script_cell_capacity);
    EXPECT_TRUE(at_script_end(script_cell_capacity));
    EXPECT_FALSE(at_script_end(99999));
}

} // namespace
