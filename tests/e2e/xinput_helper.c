/* Real input for the end-to-end tests, injected with XTEST by X keycode and button number
 * (Xvfb's keysym map has no F13-F24, keycodes are fixed), plus the few X queries the tests
 * make of the shell's window.
 *
 *   xinput_helper key-down K | key-up K | key K      press/release keycode K
 *   xinput_helper button-down N | button-up N        press/release pointer button N
 *   xinput_helper num-lock on|off                    lock or unlock Num Lock
 *   xinput_helper other-client                       map a window of another client, give it
 *                                                    the focus, print "ready", then wait to be killed
 *   xinput_helper window TITLE                       print the top-level window with this title
 *                                                    as JSON: size, minimum size, focus, count,
 *                                                    its inner corner on the root, its frame
 *                                                    extents, the sizes in its _NET_WM_ICON and
 *                                                    the title of its WM_TRANSIENT_FOR window
 *   xinput_helper focus TITLE                        give that window the focus
 *   xinput_helper pointer TITLE                      move the pointer to the middle of that window
 *   xinput_helper close TITLE                        ask that window to close, as a window
 *                                                    manager's close button would
 *   xinput_helper iconify TITLE                      ask the window manager to minimise it
 *   xinput_helper state TITLE                        print what the window manager says of the
 *                                                    managed window with this title, mapped or
 *                                                    not, as JSON: WM_STATE, the hidden flag of
 *                                                    _NET_WM_STATE, whether it is _NET_ACTIVE_WINDOW,
 *                                                    holds the focus, and its place in
 *                                                    _NET_CLIENT_LIST_STACKING (bottom first)
 * Several actions may follow one another on one command line.
 */
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int fail(const char* what) {
  fprintf(stderr, "xinput_helper: %s\n", what);
  return 2;
}

static unsigned int number(const char* text) { return (unsigned int)strtoul(text, NULL, 10); }

static int title_is(Display* d, Window w, const char* title) {
  char* name = NULL;
  int same = 0;
  if (XFetchName(d, w, &name) && name != NULL) {
    same = strcmp(name, title) == 0;
    XFree(name);
  }
  return same;
}

static Window find_window(Display* d, Window parent, const char* title) {
  Window root, up, *children = NULL;
  unsigned int count = 0;
  Window found = 0;
  if (!XQueryTree(d, parent, &root, &up, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    XWindowAttributes attributes;
    if (title_is(d, children[i], title) && XGetWindowAttributes(d, children[i], &attributes) &&
        attributes.map_state == IsViewable) {
      found = children[i];
    }
  }
  for (unsigned int i = 0; i < count && found == 0; ++i) found = find_window(d, children[i], title);
  if (children != NULL) XFree(children);
  return found;
}

static int is_within(Display* d, Window w, Window ancestor) {
  while (w != 0 && w != PointerRoot) {
    if (w == ancestor) return 1;
    Window root, parent, *children = NULL;
    unsigned int count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
    if (children != NULL) XFree(children);
    if (parent == root) return 0;
    w = parent;
  }
  return 0;
}

static int count_windows(Display* d, Window parent, const char* title);
static unsigned long* property_items(Display* d, Window w, const char* name, unsigned long* count);

static int print_window(Display* d, const char* title) {
  Window w = find_window(d, DefaultRootWindow(d), title);
  if (w == 0) {
    printf("null\n");
    return 0;
  }
  XWindowAttributes attributes;
  XGetWindowAttributes(d, w, &attributes);
  XSizeHints hints;
  long supplied = 0;
  memset(&hints, 0, sizeof hints);
  XGetWMNormalHints(d, w, &hints, &supplied);
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  unsigned long n = 0;
  unsigned long* extents = property_items(d, w, "_NET_FRAME_EXTENTS", &n);
  long frame[4] = {0, 0, 0, 0}; /* left, right, top, bottom */
  for (unsigned long i = 0; extents != NULL && n == 4 && i < 4; ++i) frame[i] = (long)extents[i];
  if (extents != NULL) XFree(extents);
  printf("{\"width\":%d,\"height\":%d,\"min_width\":%d,\"min_height\":%d,\"focused\":%s,\"count\":%d,"
         "\"x\":%d,\"y\":%d,\"frame\":[%ld,%ld,%ld,%ld],\"icons\":[",
         attributes.width, attributes.height, (hints.flags & PMinSize) ? hints.min_width : -1,
         (hints.flags & PMinSize) ? hints.min_height : -1, is_within(d, focus, w) ? "true" : "false",
         count_windows(d, DefaultRootWindow(d), title), x, y, frame[0], frame[1], frame[2], frame[3]);
  /* _NET_WM_ICON: width, height, then width*height pixels, for each image. */
  unsigned long* icon = property_items(d, w, "_NET_WM_ICON", &n);
  for (unsigned long i = 0; icon != NULL && i + 2 <= n;) {
    printf("%s[%lu,%lu]", i == 0 ? "" : ",", icon[i], icon[i + 1]);
    i += 2 + icon[i] * icon[i + 1];
  }
  if (icon != NULL) XFree(icon);
  /* WM_TRANSIENT_FOR: the title of the window this one belongs to. */
  Window owner = 0;
  char* owner_name = NULL;
  if (XGetTransientForHint(d, w, &owner) && owner != 0 && XFetchName(d, owner, &owner_name) && owner_name != NULL) {
    printf("],\"transient_for\":\"%s\"}\n", owner_name);
    XFree(owner_name);
  } else {
    printf("],\"transient_for\":null}\n");
  }
  return 0;
}

static int count_windows(Display* d, Window parent, const char* title) {
  Window root, up, *children = NULL;
  unsigned int count = 0;
  int found = 0;
  if (!XQueryTree(d, parent, &root, &up, &children, &count)) return 0;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (title_is(d, children[i], title) && XGetWindowAttributes(d, children[i], &attributes) &&
        attributes.map_state == IsViewable) {
      ++found;
    }
    found += count_windows(d, children[i], title);
  }
  if (children != NULL) XFree(children);
  return found;
}

static int focus_window(Display* d, const char* title) {
  Window w = find_window(d, DefaultRootWindow(d), title);
  if (w == 0) return fail("no such window");
  XRaiseWindow(d, w);
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  return 0;
}

static int point_at_window(Display* d, const char* title) {
  Window w = find_window(d, DefaultRootWindow(d), title);
  if (w == 0) return fail("no such window");
  XWindowAttributes attributes;
  XGetWindowAttributes(d, w, &attributes);
  XWarpPointer(d, None, w, 0, 0, 0, 0, attributes.width / 2, attributes.height / 2);
  return 0;
}

static int close_window(Display* d, const char* title) {
  Window w = find_window(d, DefaultRootWindow(d), title);
  if (w == 0) return fail("no such window");
  XEvent event;
  memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = w;
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &event);
  return 0;
}

static int iconify_window(Display* d, const char* title) {
  Window w = find_window(d, DefaultRootWindow(d), title);
  if (w == 0) return fail("no such window");
  return XIconifyWindow(d, w, DefaultScreen(d)) ? 0 : fail("iconify request not sent");
}

/* The 32-bit items of a property (atoms, windows, cardinals); the caller frees them. */
static unsigned long* property_items(Display* d, Window w, const char* name, unsigned long* count) {
  Atom type;
  int format;
  unsigned long after;
  unsigned char* data = NULL;
  *count = 0;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 4096, False, AnyPropertyType, &type, &format, count,
                         &after, &data) != Success || data == NULL || format != 32) {
    if (data != NULL) XFree(data);
    *count = 0;
    return NULL;
  }
  return (unsigned long*)data;
}

/* A managed client window (it has WM_STATE) with this title, whether mapped or not. */
static Window find_managed(Display* d, Window parent, const char* title) {
  Window root, up, *children = NULL;
  unsigned int count = 0;
  Window found = 0;
  if (!XQueryTree(d, parent, &root, &up, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    unsigned long n = 0;
    unsigned long* state = property_items(d, children[i], "WM_STATE", &n);
    if (state != NULL && n > 0 && title_is(d, children[i], title)) found = children[i];
    if (state != NULL) XFree(state);
  }
  for (unsigned int i = 0; i < count && found == 0; ++i) found = find_managed(d, children[i], title);
  if (children != NULL) XFree(children);
  return found;
}

static int print_state(Display* d, const char* title) {
  Window w = find_managed(d, DefaultRootWindow(d), title);
  if (w == 0) {
    printf("null\n");
    return 0;
  }
  unsigned long n = 0;
  unsigned long* items = property_items(d, w, "WM_STATE", &n);
  const char* wm_state = "withdrawn";
  if (items != NULL && n > 0 && items[0] == NormalState) wm_state = "normal";
  if (items != NULL && n > 0 && items[0] == IconicState) wm_state = "iconic";
  if (items != NULL) XFree(items);

  int hidden = 0;
  const Atom hidden_atom = XInternAtom(d, "_NET_WM_STATE_HIDDEN", False);
  items = property_items(d, w, "_NET_WM_STATE", &n);
  for (unsigned long i = 0; i < n; ++i) hidden |= items[i] == hidden_atom;
  if (items != NULL) XFree(items);

  int active = 0;
  items = property_items(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", &n);
  if (n > 0) active = items[0] == w;
  if (items != NULL) XFree(items);

  long stack = -1;
  items = property_items(d, DefaultRootWindow(d), "_NET_CLIENT_LIST_STACKING", &n);
  for (unsigned long i = 0; i < n; ++i) {
    if (items[i] == w) stack = (long)i;
  }
  if (items != NULL) XFree(items);

  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  XWindowAttributes attributes;
  XGetWindowAttributes(d, w, &attributes);
  printf("{\"wm_state\":\"%s\",\"hidden\":%s,\"viewable\":%s,\"active\":%s,\"focused\":%s,\"stack\":%ld}\n",
         wm_state, hidden ? "true" : "false", attributes.map_state == IsViewable ? "true" : "false",
         active ? "true" : "false", is_within(d, focus, w) ? "true" : "false", stack);
  return 0;
}

static volatile sig_atomic_t stop = 0;
static void on_signal(int sig) {
  (void)sig;
  stop = 1;
}

static int other_client(Display* d) {
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 100, 0, 0, 0);
  XStoreName(d, w, "other client");
  XSelectInput(d, w, ExposureMask | StructureNotifyMask);
  XMapRaised(d, w);
  for (;;) {
    XEvent event;
    XNextEvent(d, &event);
    if (event.type == MapNotify) break;
  }
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  XSync(d, False);
  printf("ready\n");
  fflush(stdout);
  signal(SIGTERM, on_signal);
  signal(SIGINT, on_signal);
  while (!stop) pause();
  XDestroyWindow(d, w);
  XSync(d, False);
  return 0;
}

/* A window may go away while the tree is searched (a dialog closing): it is then not there. */
static int ignore_vanished(Display* d, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadMatch || error->error_code == BadDrawable) return 0;
  char text[256];
  XGetErrorText(d, error->error_code, text, sizeof text);
  fprintf(stderr, "xinput_helper: X error: %s\n", text);
  exit(2);
}

int main(int argc, char** argv) {
  XSetErrorHandler(ignore_vanished);
  Display* d = XOpenDisplay(NULL);
  if (d == NULL) return fail("cannot open the display");
  int event, error, major, minor;
  if (!XTestQueryExtension(d, &event, &error, &major, &minor)) return fail("no XTEST extension");
  for (int i = 1; i < argc; ++i) {
    const char* action = argv[i];
    const char* arg = i + 1 < argc ? argv[i + 1] : NULL;
    if (strcmp(action, "other-client") == 0) return other_client(d);
    if (arg == NULL) return fail("missing argument");
    ++i;
    if (strcmp(action, "key-down") == 0 || strcmp(action, "key") == 0) {
      XTestFakeKeyEvent(d, number(arg), True, CurrentTime);
    }
    if (strcmp(action, "key-up") == 0 || strcmp(action, "key") == 0) {
      XTestFakeKeyEvent(d, number(arg), False, CurrentTime);
    } else if (strcmp(action, "button-down") == 0) {
      XTestFakeButtonEvent(d, number(arg), True, CurrentTime);
    } else if (strcmp(action, "button-up") == 0) {
      XTestFakeButtonEvent(d, number(arg), False, CurrentTime);
    } else if (strcmp(action, "num-lock") == 0) {
      XkbLockModifiers(d, XkbUseCoreKbd, Mod2Mask, strcmp(arg, "on") == 0 ? Mod2Mask : 0);
    } else if (strcmp(action, "window") == 0) {
      print_window(d, arg);
    } else if (strcmp(action, "focus") == 0) {
      if (focus_window(d, arg) != 0) return 2;
    } else if (strcmp(action, "pointer") == 0) {
      if (point_at_window(d, arg) != 0) return 2;
    } else if (strcmp(action, "close") == 0) {
      if (close_window(d, arg) != 0) return 2;
    } else if (strcmp(action, "iconify") == 0) {
      if (iconify_window(d, arg) != 0) return 2;
    } else if (strcmp(action, "state") == 0) {
      print_state(d, arg);
    } else if (strcmp(action, "key-down") != 0 && strcmp(action, "key") != 0) {
      return fail("unknown action");
    }
    XSync(d, False);
  }
  XCloseDisplay(d);
  return 0;
}
