/* Presses keys and buttons on an X display by keycode / button number (XTEST), and gives
   the input focus to a top-level window found by name. Wine sees X input only while one
   of its windows has the focus.
     xkeys focus NAME        focus the window named NAME and move the pointer onto it
     xkeys key CODE down|up
     xkeys button N down|up */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static Window find(Display* d, Window w, const char* name) {
  char* title = NULL;
  if (XFetchName(d, w, &title) && title) {
    int same = strcmp(title, name) == 0;
    XFree(title);
    if (same) return w;
  }
  Window root, parent, *children = NULL;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) found = find(d, children[i], name);
    if (children) XFree(children);
  }
  return found;
}

int main(int argc, char** argv) {
  Display* d = XOpenDisplay(NULL);
  if (!d || argc < 3) return 2;
  if (strcmp(argv[1], "focus") == 0) {
    Window w = find(d, DefaultRootWindow(d), argv[2]);
    if (!w) return 1;
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    XRaiseWindow(d, w);
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XWarpPointer(d, None, w, 0, 0, 0, 0, a.width / 2, a.height / 2);
  } else if (argc == 4) {
    Bool down = strcmp(argv[3], "down") == 0;
    unsigned n = (unsigned)atoi(argv[2]);
    if (strcmp(argv[1], "key") == 0) XTestFakeKeyEvent(d, n, down, CurrentTime);
    else XTestFakeButtonEvent(d, n, down, CurrentTime);
  } else {
    return 2;
  }
  XSync(d, False);
  XCloseDisplay(d);
  return 0;
}
