// SPDX-License-Identifier: MIT
// close_window.cpp -- ask an X window to close, as a window manager's close button does.
//
// Usage: close_window WINDOW_ID   (decimal or 0x hex, as xdotool prints it)
//
// Sends the window a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW,
// the request a window manager makes when the user closes a window.  A GLUT
// program's main loop ends on it and the program exits through exit(), so
// whatever runs at exit (a GL tracer finishing its file) runs too.  Works on
// an X server with no window manager.  Exits 1, saying why, when the window
// does not exist or does not take the request.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

// any X error: the window is not there
int note_error(Display*, XErrorEvent*)
{
    fprintf(stderr, "close_window: X error (no such window?)\n");
    exit(1);
}

// the window lists WM_DELETE_WINDOW among its WM_PROTOCOLS
bool takes_delete(Display* dpy, Window win, Atom delete_window)
{
    Atom* protocols = nullptr;
    int count = 0;
    bool found = false;
    if (XGetWMProtocols(dpy, win, &protocols, &count)) {
        for (int i = 0; i < count; i++)
            found = found || protocols[i] == delete_window;
        XFree(protocols);
    }
    return found;
}

}  // namespace

// send WM_DELETE_WINDOW to the window named on the command line
int main(int argc, char** argv)
{
    char* end = nullptr;
    Window win = argc == 2 ? strtoul(argv[1], &end, 0) : 0;
    if (argc != 2 || *end != '\0' || win == 0) {
        fprintf(stderr, "usage: close_window WINDOW_ID\n");
        return 2;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        fprintf(stderr, "close_window: cannot open display %s\n", XDisplayName(nullptr));
        return 1;
    }
    XSetErrorHandler(note_error);
    Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    Atom delete_window = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    if (!takes_delete(dpy, win, delete_window)) {
        fprintf(stderr, "close_window: window 0x%lx does not take WM_DELETE_WINDOW\n", win);
        return 1;
    }
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.message_type = protocols;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)delete_window;
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, win, False, NoEventMask, &ev);
    XSync(dpy, False);  // delivered (or an error reported) before we go
    XCloseDisplay(dpy);
    return 0;
}
