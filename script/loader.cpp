// Reads a Shift-JIS script file into the cell store, one character per cell.
#include "platform/platform.h"
#include "script/script.h"

// A Shift-JIS lead byte: the character takes the next byte as its trail.
static bool is_lead_byte(int b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

int load_script(const char* path)
{
    long script_size = file_size(path);
    int script_file = file_open(path, 0);
    if (script_file <= 0) {
        draw_text(0, 30, rgb(255, 255, 255), "%s", open_failed_text);
        return 0;
    }
    read_script_file(script_file, script_size);
    file_close(script_file);
    return 1;
}

long read_script_file(int script_file, long script_size)
{
    // Bytes are read from offset 0 through offset size inclusive: the read one
    // past the last byte gives 0xFF and becomes the end-of-file cell, or the
    // trail of a last lead byte or CR. The store ends at cell 99,999; the rest
    // of a longer file is ignored.
    int load_cell_index = 1;
    long load_byte_offset = 0;
    bool end_of_file_cell = false;
    for (;;) {
        end_of_file_cell = load_byte_offset >= script_size;
        file_seek(script_file, load_byte_offset, 0);
        int b = file_getc(script_file);
        script_cell& cell = script_cells[load_cell_index];
        cell.lead = static_cast<unsigned char>(b);
        cell.trail = 0;
        cell.terminator = 0;
        if (is_lead_byte(b) || b == 0x0D) {
            file_seek(script_file, load_byte_offset + 1, 0);
            cell.trail = static_cast<unsigned char>(file_getc(script_file));
            load_byte_offset++;
        }
        load_cell_index++;
        load_byte_offset++;
        if (load_byte_offset > script_size) break;
        if (load_cell_index >= script_cell_capacity) {
            end_of_file_cell = false;
            break;
        }
        pump_messages();
    }

    // The story ends at the end-of-file cell, or right after the last cell when
    // the file's last byte became a trail.
    script_end = end_of_file_cell ? load_cell_index - 1 : load_cell_index;
    return load_byte_offset < script_size ? load_byte_offset : script_size;
}
