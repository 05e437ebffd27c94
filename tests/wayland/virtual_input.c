/* A virtual keyboard and pointer in the Wayland seat for the Wayland stage. The keyboard
 * has a US keymap compiled by xkbcommon, as a real keyboard's, so a key pressed by X keycode
 * (evdev code + 8) reaches every client as that code and keysym. It stays in the seat while
 * it runs: without a keyboard the compositor never makes a native window active. It also
 * asks the compositor for activation tokens, as a launcher does for the program it starts.
 *
 *     virtual_input WIDTH HEIGHT
 *         reads lines from stdin, each answered "ok" once delivered:
 *           "down KEYCODE" / "up KEYCODE"          a key, by X keycode
 *           "pointer X Y"                          the pointer to X, Y of the WIDTH x HEIGHT output
 *           "button-down N" / "button-up N"        X button N (2, 8 or 9)
 *         and "token", answered with a fresh activation token; prints "ready" once in the seat
 */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-activation-v1-client-protocol.h"

static struct wl_seat *seat;
static struct zwp_virtual_keyboard_manager_v1 *manager;
static struct xdg_activation_v1 *activation;
static struct zwlr_virtual_pointer_manager_v1 *pointer_manager;

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                   uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, wl_seat_interface.name) == 0 && seat == NULL)
    seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
  else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
    manager = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
  else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
    pointer_manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
  else if (strcmp(interface, xdg_activation_v1_interface.name) == 0)
    activation = wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1);
}

static void global_remove(void *data, struct wl_registry *registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

static void token_done(void *data, struct xdg_activation_token_v1 *token, const char *text) {
  (void)token;
  *(char **)data = strdup(text);
}

static const struct xdg_activation_token_v1_listener token_listener = {token_done};

/* A token for no surface of ours: the compositor's to judge, as for any launcher. */
static void print_token(struct wl_display *display) {
  if (activation == NULL) {
    printf("error: the compositor has no activation\n");
    return;
  }
  char *text = NULL;
  struct xdg_activation_token_v1 *token = xdg_activation_v1_get_activation_token(activation);
  xdg_activation_token_v1_add_listener(token, &token_listener, &text);
  xdg_activation_token_v1_set_app_id(token, "quenlix");
  xdg_activation_token_v1_commit(token);
  while (text == NULL && wl_display_dispatch(display) >= 0) {
  }
  printf("%s\n", text != NULL ? text : "error: no token");
  free(text);
  xdg_activation_token_v1_destroy(token);
}

static uint32_t now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

/* Linux input codes of the X buttons a test presses; 0 for the others. */
static uint32_t evdev_button(unsigned x_button) {
  switch (x_button) {
    case 1: return 0x110; /* BTN_LEFT */
    case 2: return 0x112; /* BTN_MIDDLE */
    case 3: return 0x111; /* BTN_RIGHT */
    case 8: return 0x113; /* BTN_SIDE */
    case 9: return 0x114; /* BTN_EXTRA */
    default: return 0;
  }
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: virtual_input WIDTH HEIGHT\n");
    return 2;
  }
  const uint32_t width = (uint32_t)strtoul(argv[1], NULL, 10), height = (uint32_t)strtoul(argv[2], NULL, 10);
  struct wl_display *display = wl_display_connect(NULL);
  if (display == NULL) {
    fprintf(stderr, "virtual_input: no Wayland display\n");
    return 1;
  }
  struct wl_registry *registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  wl_display_roundtrip(display);
  if (seat == NULL || manager == NULL || pointer_manager == NULL) {
    fprintf(stderr, "virtual_input: the compositor has no seat, virtual keyboards or virtual pointers\n");
    return 1;
  }

  struct xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  const struct xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
  struct xkb_keymap *keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == NULL) {
    fprintf(stderr, "virtual_input: cannot compile the keymap\n");
    return 1;
  }
  struct xkb_state *state = xkb_state_new(keymap);
  char *text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  size_t size = strlen(text) + 1;
  int fd = memfd_create("keymap", MFD_CLOEXEC);
  if (fd < 0 || write(fd, text, size) != (ssize_t)size) {
    fprintf(stderr, "virtual_input: cannot hand the keymap over\n");
    return 1;
  }

  struct zwp_virtual_keyboard_v1 *keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
  zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
  struct zwlr_virtual_pointer_v1 *pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointer_manager, seat);
  wl_display_roundtrip(display);
  printf("ready\n");
  fflush(stdout);

  char line[64];
  while (fgets(line, sizeof line, stdin) != NULL) {
    char verb[16];
    unsigned keycode = 0, x = 0, y = 0;
    if (strcmp(line, "token\n") == 0) {
      print_token(display);
      fflush(stdout);
      continue;
    }
    if (sscanf(line, "pointer %u %u", &x, &y) == 2) {
      zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), x, y, width, height);
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (sscanf(line, "%15s %u", verb, &keycode) == 2 &&
               (strcmp(verb, "button-down") == 0 || strcmp(verb, "button-up") == 0) && evdev_button(keycode) != 0) {
      zwlr_virtual_pointer_v1_button(pointer, now_ms(), evdev_button(keycode),
                                     strcmp(verb, "button-down") == 0 ? WL_POINTER_BUTTON_STATE_PRESSED
                                                                      : WL_POINTER_BUTTON_STATE_RELEASED);
      zwlr_virtual_pointer_v1_frame(pointer);
    } else if (sscanf(line, "%15s %u", verb, &keycode) == 2 && keycode >= 8 &&
               (strcmp(verb, "down") == 0 || strcmp(verb, "up") == 0)) {
      const int down = strcmp(verb, "down") == 0;
      zwp_virtual_keyboard_v1_key(keyboard, now_ms(), keycode - 8,
                                down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
      xkb_state_update_key(state, keycode, down ? XKB_KEY_DOWN : XKB_KEY_UP);
      zwp_virtual_keyboard_v1_modifiers(keyboard, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                                        xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                                        xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
                                        xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
    } else {
      printf("error: %s", line);
      fflush(stdout);
      continue;
    }
    if (wl_display_roundtrip(display) < 0) {
      fprintf(stderr, "virtual_input: the compositor closed the connection\n");
      return 1;
    }
    printf("ok\n");
    fflush(stdout);
  }
  zwlr_virtual_pointer_v1_destroy(pointer);
  zwp_virtual_keyboard_v1_destroy(keyboard);
  wl_display_roundtrip(display);
  return 0;
}
