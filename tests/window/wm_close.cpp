// wm_close: asks a window to close the way a window manager does, by sending
// it a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW.
//
//   wm_close NAME [COUNT]
//
// Finds the first window below the root whose WM_NAME is NAME and sends it
// COUNT (default 1) such messages in one go. Like a window manager, it only
// sends WM_DELETE_WINDOW to a window that lists it in WM_PROTOCOLS; a window
// that does not would be killed by a real manager, which is not what the
// tests want to exercise. Exit status: 0 sent, 1 usage or no display,
// 2 no such window, 3 the window does not take WM_DELETE_WINDOW.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool has_name(Display *display, Window window, const char *name)
{
    char *window_name = nullptr;
    if (XFetchName(display, window, &window_name) == 0 || window_name == nullptr) {
        return false;
    }
    bool same = strcmp(window_name, name) == 0;
    XFree(window_name);
    return same;
}

// Depth-first over the window tree; SDL's top-level window is a child of the
// root when no manager reparents it, a grandchild when one does.
Window find_window(Display *display, Window parent, const char *name)
{
    if (has_name(display, parent, name)) {
        return parent;
    }
    Window root_return = 0;
    Window parent_return = 0;
    Window *children = nullptr;
    unsigned int child_count = 0;
    if (XQueryTree(display, parent, &root_return, &parent_return, &children,
                   &child_count) == 0) {
        return 0;
    }
    Window found = 0;
    for (unsigned int i = 0; i < child_count && found == 0; i++) {
        found = find_window(display, children[i], name);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

bool takes_delete_window(Display *display, Window window, Atom delete_window)
{
    Atom *protocols = nullptr;
    int protocol_count = 0;
    if (XGetWMProtocols(display, window, &protocols, &protocol_count) == 0) {
        return false;
    }
    bool found = false;
    for (int i = 0; i < protocol_count; i++) {
        if (protocols[i] == delete_window) {
            found = true;
        }
    }
    XFree(protocols);
    return found;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: wm_close NAME [COUNT]\n");
        return 1;
    }
    const char *name = argv[1];
    int count = argc == 3 ? atoi(argv[2]) : 1;
    if (count < 1) {
        fprintf(stderr, "wm_close: COUNT must be at least 1, not '%s'\n", argv[2]);
        return 1;
    }

    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        fprintf(stderr, "wm_close: cannot open display '%s'\n", XDisplayName(nullptr));
        return 1;
    }
    Window window = find_window(display, DefaultRootWindow(display), name);
    if (window == 0) {
        fprintf(stderr, "wm_close: no window named '%s'\n", name);
        XCloseDisplay(display);
        return 2;
    }
    Atom wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom wm_delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    if (!takes_delete_window(display, window, wm_delete_window)) {
        fprintf(stderr, "wm_close: window 0x%lx ('%s') does not list WM_DELETE_WINDOW\n",
                window, name);
        XCloseDisplay(display);
        return 3;
    }

    for (int i = 0; i < count; i++) {
        XEvent event;
        memset(&event, 0, sizeof event);
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = wm_protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(wm_delete_window);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
    }
    // XSync rather than XFlush: the messages have reached the server (and so
    // the client's queue) by the time this tool exits.
    XSync(display, False);
    printf("0x%lx\n", window);
    XCloseDisplay(display);
    return 0;
}
