// The reload and zoom keys of a browser on a WebKitGTK web view, for the keys the page did
// not handle. WebKit hands every key to the page first; a key the page leaves alone (no
// `preventDefault`, no editing) comes back through the web view's key-press-event once
// more, and only then does the web view's class handler let it go on to handlers connected
// after it. So a handler connected after never sees what the page handled.
//
// Of the keys a page leaves alone, WebKitGTK itself acts only on the context-menu keys
// (Menu, Shift+F10: its menu with Back, Forward, Reload); it has no key of its own for
// caret browsing, the inspector (developer extras are off), find or history. The rule
// keeps that menu from a key it refuses too.
#include "window_parts.hpp"

#include "framework/browser_keys.hpp"
#include "keycode_table.hpp"

namespace fw::gtk {
namespace {

struct BrowserKeys {
  std::function<bool(std::uint8_t virtual_key)> allowed;
  double wheel = 0;  // smooth scrolling comes in fractions of a step
};

BrowserKey key_of(guint keyval) { return browser_key_of_keysym(keyval); }

// The key by its symbol, or, on a layout whose symbols are not Latin (Ctrl+R on a Cyrillic
// layout), by the symbol the same physical key has in the first layout group.
BrowserKey key_of(const GdkEventKey* event) {
  BrowserKey key = key_of(event->keyval);
  if (key != BrowserKey::other) return key;
  guint first_group = 0;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
  if (gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode, static_cast<GdkModifierType>(event->state),
                                          0, &first_group, nullptr, nullptr, nullptr)) {
    key = key_of(first_group);
  }
  return key;
}

void act(WebKitWebView* view, BrowserAction action) {
  switch (action) {
    case BrowserAction::reload:
      webkit_web_view_reload(view);
      return;
    case BrowserAction::reload_bypassing_cache:
      webkit_web_view_reload_bypass_cache(view);
      return;
    case BrowserAction::zoom_in:
    case BrowserAction::zoom_out:
      webkit_web_view_set_zoom_level(
          view, next_zoom_step(webkit_web_view_get_zoom_level(view), action == BrowserAction::zoom_in ? 1 : -1));
      return;
    case BrowserAction::zoom_reset:
      webkit_web_view_set_zoom_level(view, 1.0);
      return;
  }
}

bool allowed(const BrowserKeys& keys, std::uint8_t virtual_key) { return !keys.allowed || keys.allowed(virtual_key); }

// The key's virtual-key code, by its keycode as the key state reads it: the rule knows the
// bound push-to-talk key by that code.
std::uint8_t virtual_key(const GdkEventKey* event) {
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
  return virtual_key_of(event->hardware_keycode, gdk_keymap_get_num_lock_state(keymap) != FALSE);
}

// Carries out the key's browser action, if it has one the rule allows.
bool act_on(GtkWidget* widget, GdkEventKey* event, const BrowserKeys& keys) {
  const auto state = event->state;
  const KeyChord chord{key_of(event), (state & GDK_CONTROL_MASK) != 0, (state & GDK_SHIFT_MASK) != 0,
                       (state & (GDK_MOD1_MASK | GDK_MOD5_MASK)) != 0,
                       (state & (GDK_SUPER_MASK | GDK_MOD4_MASK | GDK_META_MASK)) != 0};
  const std::optional<BrowserAction> action = browser_action(chord);
  if (!action || !allowed(keys, virtual_key(event))) return false;
  act(WEBKIT_WEB_VIEW(widget), *action);
  return true;
}

gboolean on_key_not_handled_by_page(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  return act_on(widget, event, *static_cast<BrowserKeys*>(data));
}

// Ctrl+keypad 0 with Num Lock off is KP_Insert, which WebKit's own key bindings take as
// Copy (Ctrl+Insert) and then never hand back: that chord acts as it goes to the page.
gboolean on_key_before_page(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  if (event->keyval == GDK_KEY_KP_Insert) act_on(widget, event, *static_cast<BrowserKeys*>(data));
  return FALSE;
}

// WebKit's context menu, opened by a key the page left alone.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent* event, WebKitHitTestResult*, gpointer data) {
  if (event == nullptr || event->type != GDK_KEY_PRESS) return FALSE;
  return !allowed(*static_cast<BrowserKeys*>(data), virtual_key(&event->key));
}

// Ctrl with the wheel zooms, one step per wheel notch (or its worth of smooth scrolling).
gboolean on_scroll(GtkWidget* widget, GdkEventScroll* event, gpointer data) {
  auto* keys = static_cast<BrowserKeys*>(data);
  const bool control = (event->state & GDK_CONTROL_MASK) != 0;
  if (!control) return FALSE;
  double delta = 0;
  if (event->direction == GDK_SCROLL_UP) delta = -1;
  if (event->direction == GDK_SCROLL_DOWN) delta = 1;
  if (event->direction == GDK_SCROLL_SMOOTH) {
    keys->wheel += event->delta_y;
    if (keys->wheel <= -1 || keys->wheel >= 1) {
      delta = keys->wheel;
      keys->wheel = 0;
    }
  }
  if (!allowed(*keys, 0)) return FALSE;
  if (const std::optional<BrowserAction> action = wheel_action(control, delta)) act(WEBKIT_WEB_VIEW(widget), *action);
  // Ctrl+wheel never scrolls the page, even between two steps.
  return delta != 0 || event->direction == GDK_SCROLL_SMOOTH;
}

}  // namespace

void attach_browser_keys(WebKitWebView* view, const WindowSettings& settings) {
  auto* keys = new BrowserKeys{settings.browser_keys_rule};
  g_object_set_data_full(G_OBJECT(view), "fw-browser-keys", keys,
                         [](gpointer p) { delete static_cast<BrowserKeys*>(p); });
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key_before_page), keys);
  g_signal_connect_after(view, "key-press-event", G_CALLBACK(on_key_not_handled_by_page), keys);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), keys);
  gtk_widget_add_events(GTK_WIDGET(view), GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
  g_signal_connect(view, "scroll-event", G_CALLBACK(on_scroll), keys);
}

}  // namespace fw::gtk
