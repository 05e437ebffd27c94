/*
 * Merges what the X server reports with the window's own held keys and buttons, and for the
 * keyboard also the desktop shortcut. Each reading thread gets its X connection from a
 * thread-local object, so reads share no display. Both reads clear the output first and still
 * deliver the other sources when the display is missing.
 */
#include "key_state.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include "keycode_table.hpp"

namespace fw::gtk {
namespace {

// One thread's connection to the X server and what it learnt once about it.
class ThreadConnection {
 public:
  ThreadConnection() {
    // Xlib's locking has to be set up before this thread opens its display, as other threads may
    // be using Xlib too.
    XInitThreads();
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return;
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 0;
    // The version must be announced before other XInput 2 requests. If this fails, master_pointer_
    // stays -1 and button reads skip the server, while keyboard reads go on.
    if (XQueryExtension(display_, "XInputExtension", &xi_opcode_, &event, &error) &&
        XIQueryVersion(display_, &major, &minor) == Success) {
      master_pointer_ = find_master_pointer();
    }
    num_lock_indicator_ = find_num_lock_indicator();
  }
  ~ThreadConnection() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  ThreadConnection(const ThreadConnection&) = delete;
  ThreadConnection& operator=(const ThreadConnection&) = delete;

  Display* display() const { return display_; }
  int master_pointer() const { return master_pointer_; }

  bool num_lock_on() const {
    unsigned int state = 0;
    if (num_lock_indicator_ < 0 || XkbGetIndicatorState(display_, XkbUseCoreKbd, &state) != Success)
      return false;
    // The state has one bit per indicator: index 1 tests mask 0x2.
    return (state & (1u << static_cast<unsigned>(num_lock_indicator_))) != 0;
  }

 private:
  int find_master_pointer() {
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display_, XIAllMasterDevices, &count);
    int found = -1;
    for (int i = 0; i < count && found < 0; ++i) {
      if (devices[i].use == XIMasterPointer) found = devices[i].deviceid;
    }
    if (devices != nullptr) XIFreeDeviceInfo(devices);
    return found;
  }

  int find_num_lock_indicator() {
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    int opcode = 0;
    int event = 0;
    int error = 0;
    if (!XkbQueryExtension(display_, &opcode, &event, &error, &major, &minor)) return -1;
    Atom name = XInternAtom(display_, "Num Lock", False);
    int index = -1;
    if (!XkbGetNamedIndicator(display_, name, &index, nullptr, nullptr, nullptr)) return -1;
    return index;
  }

  Display* display_ = nullptr;
  int xi_opcode_ = 0;
  int master_pointer_ = -1;
  int num_lock_indicator_ = -1;
};

ThreadConnection& connection() {
  // Built on the thread's first read and closed when the thread ends; a failed open is not retried
  // on that thread.
  thread_local ThreadConnection c;
  return c;
}

}  // namespace

void KeyState::read_keyboard(KeyboardState& out) {
  ThreadConnection& c = connection();
  out.fill(0);
  XKeymap keymap{};
  if (c.display() != nullptr) XQueryKeymap(c.display(), keymap.data());
  // Window keys join the raw keymap before translation, so they pass through the same table and
  // Num Lock rule: keycode 79 reads as 0x67 with Num Lock on and 0x24 with it off.
  window_keys_.add_to(keymap);
  translate_keymap(
      keymap, [this, &c] { return c.display() != nullptr ? c.num_lock_on() : window_keys_.num_lock_on(); }, out);
  // Must follow translate_keymap, which clears out and would wipe the talk key.
  shortcuts_.add_held(out);
}

void KeyState::bind_talk_key(std::optional<std::uint8_t> virtual_key) { shortcuts_.bind(virtual_key); }

void KeyState::read_buttons(ButtonState& out) {
  ThreadConnection& c = connection();
  out.fill(0);
  // Added before the early returns below, so the window's buttons count even when the server
  // cannot be asked.
  window_keys_.add_to(out);
  if (c.display() == nullptr || c.master_pointer() < 0) return;
  Window root = 0;
  Window child = 0;
  double root_x = 0;
  double root_y = 0;
  double win_x = 0;
  double win_y = 0;
  XIButtonState buttons{};
  XIModifierState mods{};
  XIGroupState group{};
  if (!XIQueryPointer(c.display(), c.master_pointer(), DefaultRootWindow(c.display()), &root, &child,
                      &root_x, &root_y, &win_x, &win_y, &buttons, &mods, &group)) {
    if (buttons.mask != nullptr) XFree(buttons.mask);
    return;
  }
  // mask_len counts bytes and bit b stands for button b, so a length of 4 covers 0 to 31. Buttons
  // without an index of their own come back negative and are skipped.
  for (int b = 0; b < buttons.mask_len * 8; ++b) {
    const int index = button_index(static_cast<unsigned>(b));
    if (index >= 0 && XIMaskIsSet(buttons.mask, b)) out[static_cast<std::size_t>(index)] = key_down;
  }
  // Xlib allocates the mask for the caller, so each read has to free it.
  if (buttons.mask != nullptr) XFree(buttons.mask);
}

}  // namespace fw::gtk
