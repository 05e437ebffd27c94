#include "window.hpp"

#include <gdk/gdkwayland.h>
#include <webkit2/webkit2.h>

#include "automation.hpp"
#include "web_engine.hpp"
#include "web_view_state.hpp"
#include "window_parts.hpp"

namespace fw::gtk {

std::string current_uri(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr ? uri : "";
}

void connect_handlers(gpointer instance, WebViewState* state, std::initializer_list<SignalHandler> handlers) {
  for (const SignalHandler& entry : handlers) g_signal_connect(instance, entry.signal, entry.handler, state);
}

namespace {

void add_script(WebKitUserContentManager* content, const std::string& source, const char* world) {
  WebKitUserScript* script =
      world == nullptr
          ? webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
          : webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                             nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

// A call's way back: the script message's reply, answered with the core's text. WebKit's
// objects are released on the main thread, whichever thread drops the last holder.
class ScriptReply final : public platform::MessageReply {
 public:
  ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~ScriptReply() override {
    auto* held = new Held{reply_, context_};
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
          auto* held = static_cast<Held*>(data);
          webkit_script_message_reply_unref(held->reply);
          g_object_unref(held->context);
          delete held;
          return G_SOURCE_REMOVE;
        },
        held);
  }
  ScriptReply(const ScriptReply&) = delete;
  ScriptReply& operator=(const ScriptReply&) = delete;

  void send(std::string_view text) override {
    const std::string copy(text);
    JSCValue* value = jsc_value_new_string(context_, copy.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  struct Held {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
  };
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

// The reply is kept for the answer, which may come later (TRUE: the handler takes it).
gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* state = static_cast<WebViewState*>(data);
  if (state->destroyed || !jsc_value_is_string(value)) return TRUE;
  gchar* text = jsc_value_to_string(value);
  const std::string message = text != nullptr ? text : "";
  g_free(text);
  state->host->on_message(message, std::make_unique<ScriptReply>(reply, jsc_value_get_context(value)));
  return TRUE;
}

// The document that goes is replaced by the one committed.
void on_load_committed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* state = static_cast<WebViewState*>(data);
  if (state->destroyed || event != WEBKIT_LOAD_COMMITTED) return;
  state->prompts->drop_all();  // what the old document asked goes with it
  state->host->on_document_started();
}

gboolean on_show_notification(WebKitWebView* view, WebKitNotification* notification, gpointer data) {
  auto* state = static_cast<WebViewState*>(data);
  return !state->destroyed && state->context->notifications().show(notification, view) ? TRUE : FALSE;
}

// The window's own keys and buttons count as held while it has the focus, beside what the
// X server reports: on Wayland nothing else tells us of them. The page still gets every one.
gboolean on_window_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  static_cast<WindowKeys*>(data)->key(event->hardware_keycode, event->type == GDK_KEY_PRESS,
                                      (event->state & GDK_MOD2_MASK) != 0);
  return FALSE;
}

gboolean on_view_event(GtkWidget*, GdkEvent* event, gpointer data) {
  if (event->type == GDK_BUTTON_PRESS || event->type == GDK_BUTTON_RELEASE) {
    static_cast<WindowKeys*>(data)->button(event->button.button, event->type == GDK_BUTTON_PRESS);
  }
  return FALSE;
}

gboolean on_window_focus_out(GtkWidget*, GdkEventFocus*, gpointer data) {
  static_cast<WindowKeys*>(data)->focus_out();
  return FALSE;
}

// Keys come to the window first, which hands them to the web view. Button events go to the
// web view under the pointer, whose own handling keeps them from its button signals (and
// from the window): they are seen in its "event" signal, which comes before both.
void feed_window_keys(GtkWidget* window, GtkWidget* view) {
  WindowKeys* keys = web_engine_setup().window_keys;
  if (keys == nullptr) return;
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_window_key), keys);
  g_signal_connect(window, "key-release-event", G_CALLBACK(on_window_key), keys);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_window_focus_out), keys);
  g_signal_connect(view, "event", G_CALLBACK(on_view_event), keys);
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* state = static_cast<WebViewState*>(data);
  if (state->destroyed) return;
  state->destroyed = true;
  state->prompts->drop_all();
  automation_detach(state->view);
  // The host may drop the Window right here; the state outlives it.
  std::shared_ptr<platform::WebViewHost> host = state->host;
  host->on_closed();
}

// The next presenting of `window` carries `id`. On Wayland GDK activates the window with
// the display's startup id as its token (and asks for a token of its own without one).
void use_startup_id(GtkWindow* window, const std::string& id) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    gdk_wayland_display_set_startup_notification_id(display, id.c_str());
  } else {
    gtk_window_set_startup_id(window, id.c_str());
  }
}

class Window final : public platform::NativeWindow {
 public:
  explicit Window(std::shared_ptr<WebViewState> state) : state_(std::move(state)) {}
  ~Window() override {
    if (state_->destroyed) return;
    // Dropped by the framework, not closed by the user: the host must not hear of it.
    state_->destroyed = true;
    state_->prompts->drop_all();
    automation_detach(state_->view);
    gtk_widget_destroy(GTK_WIDGET(state_->window));
  }

  std::optional<bool> is_focused() override {
    if (state_->destroyed) return std::nullopt;
    return gtk_window_is_active(state_->window) != FALSE;
  }

  Result<void> unminimize() override {
    if (state_->destroyed) return Error{"the window is closed"};
    gtk_window_deiconify(state_->window);
    return {};
  }

  Result<void> set_focus() override {
    if (state_->destroyed) return Error{"the window is closed"};
    // A second start brings the startup id of its launch (on Wayland its activation token);
    // with it the window manager lets the window take the focus from the application the
    // user is in.
    if (std::optional<std::string> id = web_engine_setup().take_pending_startup_id()) use_startup_id(state_->window, *id);
    gtk_window_present_with_time(state_->window, GDK_CURRENT_TIME);
    return {};
  }

  std::string current_url() override {
    if (state_->destroyed) return {};
    return current_uri(state_->view);
  }

  // The core's one receive function, called in the top document's main world with the
  // message (an event; answers go on their post's reply) as its argument: the same text
  // each time, which the engine compiles once.
  void deliver(std::string_view message) override {
    if (state_->destroyed) return;
    // The a{sv} of one argument, made directly: a GVariantDict costs more than the rest.
    GVariant* argument = g_variant_new_dict_entry(
        g_variant_new_string(state_->receive_argument.c_str()),
        g_variant_new_variant(g_variant_new_take_string(g_strndup(message.data(), message.size()))));
    // The engine reads the arguments but never takes the floating reference: ours to drop.
    GVariant* arguments = g_variant_ref_sink(g_variant_new_array(G_VARIANT_TYPE("{sv}"), &argument, 1));
    webkit_web_view_call_async_javascript_function(
        state_->view, state_->receive_body.data(), static_cast<gssize>(state_->receive_body.size()), arguments,
        nullptr, nullptr, nullptr, nullptr, nullptr);
    g_variant_unref(arguments);
  }

 private:
  std::shared_ptr<WebViewState> state_;
};

WebKitSettings* make_settings(const WindowSettings& settings) {
  WebKitSettings* web = webkit_settings_new();
  webkit_settings_set_enable_media_stream(web, TRUE);
  if (!settings.engine.gpu_compositing) {
    webkit_settings_set_hardware_acceleration_policy(web, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  if (settings.engine.autoplay_without_gesture) webkit_settings_set_media_playback_requires_user_gesture(web, FALSE);
  automation_settings(web);
  return web;
}

void apply_color_scheme(ColorScheme scheme) {
  if (scheme == ColorScheme::system) return;
  // WebKitGTK answers prefers-color-scheme from the GTK theme preference.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
               scheme == ColorScheme::dark ? TRUE : FALSE, nullptr);
}

// The core's scripts, in its order; those of the bridge's world go to that world, where
// the message handler lives.
Result<WebKitUserContentManager*> make_content_manager(const platform::PageSetup& page, WebViewState* state) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  for (const platform::DocumentScript& script : page.document_scripts) {
    add_script(content, script.source,
               script.world == platform::ScriptWorld::bridge ? page.bridge_world.c_str() : nullptr);
  }
  const std::string signal = "script-message-with-reply-received::" + page.bridge_handler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_script_message), state);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, page.bridge_handler.c_str(),
                                                                              page.bridge_world.c_str())) {
    g_object_unref(content);
    return Error{"the bridge's message handler cannot be registered"};
  }
  return content;
}

// Every handler of the window and its web view, and the window keeping their state alive.
void connect_signals(const std::shared_ptr<WebViewState>& state) {
  GtkWidget* window = GTK_WIDGET(state->window);
  GtkWidget* view = GTK_WIDGET(state->view);
  connect_handlers(view, state.get(),
                   {{"load-changed", G_CALLBACK(on_load_committed)},
                    {"show-notification", G_CALLBACK(on_show_notification)}});
  connect_navigation_policy(state->view, state.get());
  connect_permission_requests(state->view, state.get());
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), state.get());
  feed_window_keys(window, view);
  g_object_set_data_full(G_OBJECT(window), kept_web_view_state, new std::shared_ptr<WebViewState>(state),
                         [](gpointer p) { delete static_cast<std::shared_ptr<WebViewState>*>(p); });
}

}  // namespace

Result<std::unique_ptr<platform::NativeWindow>> create_web_window(
    GtkApplication* application, WebContext& context, const WindowSettings& settings,
    const platform::PageSetup& page, std::shared_ptr<platform::WebViewHost> host) {
  context.serve_page_set(page);
  apply_color_scheme(settings.color_scheme);

  auto state = std::make_shared<WebViewState>();
  state->host = std::move(host);
  state->navigation_rule = settings.navigation_rule;
  state->permission_rule = settings.permission_rule;
  state->receive_body = page.receive_body;
  state->receive_argument = page.receive_argument;
  gchar* local_scheme = g_uri_parse_scheme(page.local_origin.c_str());
  state->local_scheme = local_scheme != nullptr ? local_scheme : "";
  g_free(local_scheme);

  Result<WebKitUserContentManager*> content = make_content_manager(page, state.get());
  if (!content) return content.error();
  WebKitSettings* web_settings = make_settings(settings);
  GtkWidget* view_widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                                   "user-content-manager", *content, "settings",
                                                   web_settings, nullptr));
  g_object_unref(web_settings);
  g_object_unref(*content);
  if (view_widget == nullptr) return Error{"the web view cannot be created"};
  state->view = WEBKIT_WEB_VIEW(view_widget);

  GtkWidget* window_widget = gtk_application_window_new(application);
  if (window_widget == nullptr) {
    g_object_ref_sink(view_widget);
    g_object_unref(view_widget);
    return Error{"the window cannot be created"};
  }
  state->window = GTK_WINDOW(window_widget);
  state->context = &context;
  state->prompts = std::make_unique<PermissionPrompts>(state->window, context.permission_answers(),
                                                       [&context] { context.offer_notification_permissions(); });
  gtk_window_set_title(state->window, settings.title.c_str());
  size_window(state->window, view_widget, settings);
  attach_browser_keys(state->view, settings);
  gtk_container_add(GTK_CONTAINER(window_widget), view_widget);
  connect_signals(state);

  webkit_web_view_load_uri(state->view, page.address(settings.url).c_str());

  // The first window takes the activation token of this process's own launch, which GTK 3
  // does not read itself.
  if (const char* token = g_getenv("XDG_ACTIVATION_TOKEN"); token != nullptr && *token != '\0') {
    use_startup_id(state->window, token);
  }
  gtk_widget_show_all(window_widget);
  gtk_window_present(state->window);
  automation_attach(state->view);
  return std::unique_ptr<platform::NativeWindow>(new Window(state));
}

}  // namespace fw::gtk
