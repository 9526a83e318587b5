// X helpers for the window tests, on plain Xlib. Each call opens its own
// connection so that tests need no set-up.
#include "tests/realwindow/x_driver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace {

// An X connection closed at scope exit; errors (a window gone meanwhile) are ignored.
struct x_display {
    // Null when the server named by DISPLAY cannot be reached, so callers test it before any other
    // Xlib call.
    Display* d;
    x_display() : d(XOpenDisplay(nullptr)) {}
    ~x_display()
    {
        if (d) XCloseDisplay(d);
    }
};

// Xlib's default handler ends the process on a protocol error. With this one the failing request
// returns its failure value instead. The handler is process-wide and outlives the connection.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

std::string utf8_name(Display* d, Window w)
{
    Atom net_wm_name = XInternAtom(d, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    // The length counts 32-bit units, so at most 4096 bytes of caption are read. A property of
    // another type still returns Success, hence the check of type and format below.
    if (XGetWindowProperty(d, w, net_wm_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        if (type == utf8 && format == 8) name.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return name;
}

std::string legacy_name(Display* d, Window w)
{
    char* name = nullptr;
    std::string out;
    if (XFetchName(d, w, &name) && name) {
        out = name;
        XFree(name);
    }
    return out;
}

bool viewable(Display* d, Window w)
{
    XWindowAttributes a;
    // IsViewable needs every ancestor mapped too, so a mapped window inside an unmapped parent
    // does not count.
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// The first viewable window of that name at or below w.
Window search(Display* d, Window w, const std::string& name)
{
    // The window is tested before its children. One with the right name that is not viewable does
    // not end the search, which goes on below it.
    if ((utf8_name(d, w) == name || legacy_name(d, w) == name) && viewable(d, w)) return w;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    // A window destroyed during the walk fails here and counts as no match, so the caller moves on
    // to its next sibling. Children come in stacking order, bottom first.
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < n && !found; ++i) found = search(d, children[i], name);
    if (children) XFree(children);
    return found;
}

unsigned char channel(unsigned long pixel, unsigned long mask)
{
    // The count of trailing zeros is undefined for 0. Otherwise it is the channel's shift: mask
    // 0xff00 and pixel 0x0a141e give 0x1400 >> 8 = 0x14.
    if (!mask) return 0;
    return static_cast<unsigned char>((pixel & mask) >> __builtin_ctzl(mask));
}

} // namespace

unsigned long x_find_window(const std::string& name, int timeout_ms)
{
    x_display x;
    if (!x.d) return 0;
    XSetErrorHandler(ignore_x_errors);
    // Searches before it looks at the time, so a timeout of 0 still gives one try. Only the sleeps
    // are counted: 120 ms means searches at 0, 50, 100 and 150.
    for (int waited = 0;; waited += 50) {
        Window w = search(x.d, DefaultRootWindow(x.d), name);
        if (w) return w;
        if (waited >= timeout_ms) {
            std::fprintf(stderr, "no window \"%s\" on the screen after %d ms (made but never mapped, or never made)\n",
                         name.c_str(), timeout_ms);
            return 0;
        }
        usleep(50000);
    }
}

std::string x_window_name(unsigned long window)
{
    x_display x;
    if (!x.d) return "";
    XSetErrorHandler(ignore_x_errors);
    // No fallback to the legacy name here, so a window that x_find_window matched by that name
    // alone gives "".
    return utf8_name(x.d, window);
}

bool x_send_close(unsigned long window)
{
    x_display x;
    if (!x.d) return false;
    XSetErrorHandler(ignore_x_errors);
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(x.d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(x.d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window. The result says only that the event was sent, not that the window closed.
    Status sent = XSendEvent(x.d, window, False, NoEventMask, &e);
    XSync(x.d, False);
    return sent != 0;
}

bool x_window_origin(unsigned long window, int& x, int& y)
{
    x_display x_conn;
    if (!x_conn.d) return false;
    XSetErrorHandler(ignore_x_errors);
    Window child = 0;
    // Translates the window's own (0, 0), so under a window manager this is the corner of the
    // client area, not of the frame around it.
    return XTranslateCoordinates(x_conn.d, window, DefaultRootWindow(x_conn.d), 0, 0, &x, &y, &child) != 0;
}

bool x_window_size(unsigned long window, int& width, int& height)
{
    x_display x;
    if (!x.d) return false;
    XSetErrorHandler(ignore_x_errors);
    XWindowAttributes a;
    // On failure width and height keep the caller's values.
    if (!XGetWindowAttributes(x.d, window, &a)) return false;
    width = a.width;
    height = a.height;
    return true;
}

bool x_wait_window_size(unsigned long window, int width, int height, int timeout_ms)
{
    for (int waited = 0;; waited += 20) {
        int w = 0, h = 0;
        // Each round opens a new connection through x_window_size. A window that is gone counts as
        // a wrong size, so the wait then runs to its end.
        if (x_window_size(window, w, h) && w == width && h == height) return true;
        if (waited >= timeout_ms) return false;
        usleep(20000);
    }
}

bool x_screen_size(int& width, int& height)
{
    x_display x;
    if (!x.d) return false;
    width = DisplayWidth(x.d, DefaultScreen(x.d));
    height = DisplayHeight(x.d, DefaultScreen(x.d));
    return true;
}

void x_park_pointer()
{
    x_display x;
    if (!x.d) return;
    Window root = DefaultRootWindow(x.d);
    int screen = DefaultScreen(x.d);
    // With no source window the move is unconditional, and the root as destination makes the
    // coordinates absolute. On an 800 x 600 screen the pointer lands on (799, 599).
    XWarpPointer(x.d, None, root, 0, 0, 0, 0, DisplayWidth(x.d, screen) - 1, DisplayHeight(x.d, screen) - 1);
    XSync(x.d, False);
}

bool x_window_manager_running()
{
    x_display x;
    if (!x.d) return false;
    Atom check = XInternAtom(x.d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A property of another type also returns Success, but with no items, so the count decides.
    bool found = XGetWindowProperty(x.d, DefaultRootWindow(x.d), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                    &after, &data) == Success &&
                 data && count == 1;
    if (data) XFree(data);
    return found;
}

bool x_cover_window(unsigned long window, int hold_ms)
{
    x_display x;
    if (!x.d) return false;
    XSetErrorHandler(ignore_x_errors);
    XWindowAttributes a;
    if (!XGetWindowAttributes(x.d, window, &a)) return false;
    int left = 0, top = 0;
    Window child = 0;
    XTranslateCoordinates(x.d, window, DefaultRootWindow(x.d), 0, 0, &left, &top, &child);
    XSetWindowAttributes set = {};
    set.override_redirect = True;   // the window manager leaves it where it is put
    set.background_pixel = WhitePixel(x.d, DefaultScreen(x.d));
    // Without a border the cover matches the client area exactly. The server paints its
    // background, so no drawing or event loop is needed here.
    Window cover = XCreateWindow(x.d, DefaultRootWindow(x.d), left, top, static_cast<unsigned>(a.width),
                                 static_cast<unsigned>(a.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBackPixel, &set);
    XMapRaised(x.d, cover);
    // Sends the buffered requests before the sleep; without it the cover might not appear until
    // the hold was over.
    XSync(x.d, False);
    usleep(hold_ms * 1000);
    XDestroyWindow(x.d, cover);
    XSync(x.d, False);
    return true;
}

bool x_window_exists(unsigned long window)
{
    x_display x;
    if (!x.d) return false;
    XSetErrorHandler(ignore_x_errors);
    XWindowAttributes a;
    return XGetWindowAttributes(x.d, window, &a) != 0;
}

std::vector<unsigned int> x_window_icon(unsigned long window, int& width, int& height)
{
    width = height = 0;
    std::vector<unsigned int> icon;
    x_display x;
    if (!x.d) return icon;
    XSetErrorHandler(ignore_x_errors);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x.d, window, XInternAtom(x.d, "_NET_WM_ICON", False), 0, 1 << 20, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) != Success || !data)
        return icon;
    // Format 32 comes as longs: width, height, then the pixels.
    const long* v = reinterpret_cast<const long*>(data);
    // Checks that the pixels the header promises were really read: a 16 x 16 icon needs 258 items.
    // Further icons after the first are ignored.
    if (format == 32 && count >= 2 && count >= 2 + static_cast<unsigned long>(v[0] * v[1])) {
        width = static_cast<int>(v[0]);
        height = static_cast<int>(v[1]);
        for (unsigned long i = 0; i < static_cast<unsigned long>(width * height); ++i)
            icon.push_back(static_cast<unsigned int>(v[2 + i]));
    }
    XFree(data);
    return icon;
}

std::vector<unsigned char> x_screenshot_rgb(unsigned long window, int& width, int& height)
{
    width = height = 0;
    std::vector<unsigned char> rgb;
    x_display x;
    if (!x.d) return rgb;
    XSetErrorHandler(ignore_x_errors);
    XWindowAttributes a;
    if (!XGetWindowAttributes(x.d, window, &a)) return rgb;
    // Fails, giving null, unless the window is viewable and wholly on the screen. Windows lying
    // over it show up in the picture.
    XImage* image = XGetImage(x.d, window, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                              AllPlanes, ZPixmap);
    if (!image) return rgb;
    width = a.width;
    height = a.height;
    rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            // Three bytes a pixel, rows without padding: in a window 800 wide, pixel (5, 2) starts
            // at (2 * 800 + 5) * 3 = 4815.
            unsigned char* out = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            out[0] = channel(p, image->red_mask);
            out[1] = channel(p, image->green_mask);
            out[2] = channel(p, image->blue_mask);
        }
    XDestroyImage(image);
    return rgb;
}

bool player_process::start(const std::string& dir, const std::string& trace)
{
    x_park_pointer();
    pid = fork();
    if (pid == 0) {
        // Runs in the child, so the test's own environment stays as it was. The split is at the
        // first '=', and "NAME=" sets an empty value rather than unsetting.
        for (const std::string& e : environment) {
            size_t eq = e.find('=');
            if (eq == std::string::npos) unsetenv(e.c_str());
            else setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
        }
        // Done before chdir, so a relative path is taken from the test's folder. If the file
        // cannot be opened, the inherited stderr stays.
        if (!stderr_path.empty()) {
            int fd = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) dup2(fd, 2);
        }
        // _exit skips the exit handlers and stdio buffers copied from the test process. wait_exit
        // later reports 126 for a bad folder and 127 for a player that could not be run.
        if (chdir(dir.c_str()) != 0) _exit(126);
        if (!trace.empty()) execl(FENNROW_PLAYER, FENNROW_PLAYER, "--trace", trace.c_str(), static_cast<char*>(nullptr));
        execl(FENNROW_PLAYER, FENNROW_PLAYER, static_cast<char*>(nullptr));
        _exit(127);
    }
    // True means only that the fork worked; a failure in the child shows up in wait_exit.
    return pid > 0;
}

int player_process::wait_exit(int timeout_ms)
{
    for (int waited = 0; waited < timeout_ms; waited += 10) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // The process is reaped and its id may be reused, so the destructor must not signal
            // it. Death by a signal returns -1 like a timeout, but only a timeout leaves pid set.
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        usleep(10000);
    }
    return -1;
}

player_process::~player_process()
{
    // kill with -1 would signal every process the user may signal, so an unstarted or reaped
    // player is skipped. The blocking waitpid leaves no zombie behind.
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}
