// Every file the game opens on Windows is opened in binary mode, as on Linux:
// no CR LF turned into LF when a script or picture is read (nor a 0x1A byte
// taken for its end), no LF turned into CR LF when a trace, a state file or a
// saved game is written. The C runtime's default mode is set before main, so
// open and fopen take it; the standard output and error, already open by
// then, are switched too, so what a tool prints has the same bytes as on Linux. The build compiles this file into
// each program itself, as nothing calls into it.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

struct binary_files {
    binary_files()
    {
        _fmode = _O_BINARY;
        _setmode(_fileno(stdout), _O_BINARY);
        _setmode(_fileno(stderr), _O_BINARY);
    }
} binary_files_from_start;

} // namespace
