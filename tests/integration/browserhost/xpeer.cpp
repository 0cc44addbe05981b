// What the window tests need of an X desktop that the X tools do not do:
//   xpeer panel HEIGHT    a dock of HEIGHT pixels along the top of the screen that reserves its
//                         space (strut), as a desktop's top panel does; prints "ready" when
//                         mapped and stays until its standard input closes
//   xpeer close WINDOW    asks the window manager to close WINDOW (_NET_CLOSE_WINDOW, as a
//                         task bar does); the manager sends the window WM_DELETE_WINDOW
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int panel(Display* d, int height) {
    int screen = DefaultScreen(d);
    int width = DisplayWidth(d, screen);
    Window root = RootWindow(d, screen);
    Window w = XCreateSimpleWindow(d, root, 0, 0, unsigned(width), unsigned(height), 0, 0, 0x404040);
    Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    Atom dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(d, w, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dock), 1);
    long strut[4] = {0, 0, height, 0};
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(strut), 4);
    long partial[12] = {0, 0, height, 0, 0, 0, 0, 0, 0, width - 1, 0, 0};
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(partial), 12);
    XMapWindow(d, w);
    XSync(d, False);
    std::printf("ready\n");
    std::fflush(stdout);
    char buf[64];
    while (read(0, buf, sizeof buf) > 0) {
    }
    return 0;
}

int close(Display* d, Window target) {
    Window root = DefaultRootWindow(d);
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = target;
    e.xclient.message_type = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = 2;  // from a pager or task bar
    XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(d, False);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: xpeer panel HEIGHT | xpeer close WINDOW\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "xpeer: no display\n");
        return 1;
    }
    int rc = 2;
    if (std::strcmp(argv[1], "panel") == 0) rc = panel(d, std::atoi(argv[2]));
    if (std::strcmp(argv[1], "close") == 0) rc = close(d, Window(std::strtoul(argv[2], nullptr, 0)));
    XCloseDisplay(d);
    return rc;
}
