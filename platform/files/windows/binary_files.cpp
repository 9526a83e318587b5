// Every file the game opens on Windows is opened in binary mode, as on Linux:
// no CR LF turned into LF when a script or picture is read (nor a 0x1A byte
// taken for its end), no LF turned into CR LF when a trace, a state file or a
// saved game is written. The C runtime's default mode is set before main, so
// open, fopen and the streams all take it. The build compiles this file into
// each program itself, as nothing calls into it.
#include <fcntl.h>
#include <stdlib.h>

namespace {

struct binary_files {
    binary_files() { _fmode = _O_BINARY; }
} binary_files_from_start;

} // namespace
