#include "window.hpp"

#include <gdk/gdkwayland.h>
#include <webkit2/webkit2.h>

#include "automation.hpp"
#include "permission_prompt.hpp"
#include "web_engine.hpp"
#include "window_parts.hpp"

namespace fw::gtk {
namespace {

// What the signal handlers need. It lives as long as the GtkWindow (object data) and is
// shared with the Window, so a handler never reaches a destroyed Window.
struct WindowState {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool destroyed = false;
  std::shared_ptr<platform::WebViewHost> host;
  std::function<bool(const NavigationRequest&)> navigation_rule;
  std::function<PermissionAnswer(const PermissionRequest&)> permission_rule;
  std::string local_scheme;  // the page set's, judged at the response like http
  WebContext* context = nullptr;  // the engine's, outlives every window
  std::unique_ptr<PermissionPrompts> prompts;
  std::string receive_body;  // the core's function every message is handed to
  std::string receive_argument;
};

std::string current_uri(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr ? uri : "";
}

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

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  if (state->destroyed) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  const std::string message = text != nullptr ? text : "";
  g_free(text);
  state->host->on_message(message);
}

bool refused(const WindowState& state, const char* uri) {
  return state.navigation_rule && !state.navigation_rule(NavigationRequest{uri != nullptr ? uri : ""});
}

// Stops the pending top-level load if it still goes to a refused address (posted from the
// engine's handler, so the load may have moved on by then).
gboolean stop_refused_load(gpointer data) {
  auto* state = static_cast<std::shared_ptr<WindowState>*>(data)->get();
  if (!state->destroyed && webkit_web_view_is_loading(state->view) &&
      refused(*state, webkit_web_view_get_uri(state->view))) {
    webkit_web_view_stop_loading(state->view);
  }
  return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  if (state->destroyed) return;
  if (event == WEBKIT_LOAD_COMMITTED) {
    state->prompts->drop_all();  // what the old document asked goes with it
    state->host->on_document_started();
  }
  // A redirect of the top-level load names its target here, before any answer of the
  // target's: a refused one is stopped now rather than left pending on a host that may
  // never answer, while the engine's address (what the access check sees) names it.
  if (event == WEBKIT_LOAD_REDIRECTED && refused(*state, webkit_web_view_get_uri(view))) {
    // The idle task holds the state the window keeps (see create_web_window).
    const auto* kept =
        static_cast<std::shared_ptr<WindowState>*>(g_object_get_data(G_OBJECT(state->window), "fw-window-state"));
    g_idle_add_full(G_PRIORITY_HIGH_IDLE, stop_refused_load, new std::shared_ptr<WindowState>(*kept),
                    [](gpointer p) { delete static_cast<std::shared_ptr<WindowState>*>(p); });
  }
}

// A refused address never replaces the page: when its load fails (no answer, a closed
// port, a name that does not resolve, a certificate not trusted ...) the engine would put
// its error page in the page's place; the page stays where it was instead.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError*, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  return !state->destroyed && refused(*state, failing_uri) ? TRUE : FALSE;
}

// Whether a refused address may still be let through at the navigation action, to be
// judged at its response instead, where `webkit_response_policy_decision_is_main_frame_main_resource`
// tells the top-level document apart from a frame's: schemes whose loads end in a response,
// and "about:srcdoc", which only ever loads in a frame. A frame refused "about:blank" keeps
// the blank document it starts with, so that one is judged at once.
bool judged_at_response(const char* uri, const std::string& local_scheme) {
  static constexpr const char* response_schemes[] = {"http", "https", "data", "blob"};
  if (g_ascii_strncasecmp(uri, "about:srcdoc", 12) == 0) return true;
  gchar* scheme = g_uri_parse_scheme(uri);
  bool found = scheme != nullptr && g_ascii_strcasecmp(scheme, local_scheme.c_str()) == 0;
  for (const char* known : response_schemes) {
    found = found || (scheme != nullptr && g_ascii_strcasecmp(scheme, known) == 0);
  }
  g_free(scheme);
  return found;
}

// The navigation rule governs top-level documents only. A navigation action does not say
// whether it is for the top frame or a frame inside the page, so a refused address of a
// scheme that gets a response is let through here and stopped at its response, where the
// engine does say so; any other refused address (mailto:, tel:, about:blank, our own link
// scheme ...) is stopped at once.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  if (!state->navigation_rule) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == nullptr) uri = "";
    if (!judged_at_response(uri, state->local_scheme) && !state->navigation_rule(NavigationRequest{uri})) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (!state->navigation_rule(NavigationRequest{uri != nullptr ? uri : ""})) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

// The rule answers what it can; what it leaves to the web view, WebKit would deny unasked:
// the prompts answer that (remembered answers, else the user).
PermissionPrompts::Rule rule_for(WindowState& state, const std::string& top_url) {
  // WebKit does not say which document asked; the rule decides on the top-level address.
  return [&state, top_url](PermissionKind kind) {
    return state.permission_rule(PermissionRequest{kind, "", top_url});
  };
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  if (!state->permission_rule || state->destroyed) return FALSE;
  const std::string top_url = current_uri(state->view);
  state->prompts->decide(request, top_url, rule_for(*state, top_url));
  return TRUE;
}

gboolean on_query_permission_state(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  if (!state->permission_rule || state->destroyed) return FALSE;
  return state->prompts->answer_query(query, rule_for(*state, current_uri(state->view))) ? TRUE : FALSE;
}

gboolean on_show_notification(WebKitWebView* view, WebKitNotification* notification, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
  return !state->destroyed && state->context->notifications().show(notification, view) ? TRUE : FALSE;
}

// The document that asked is gone with its process.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  static_cast<WindowState*>(data)->prompts->drop_all();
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
  WindowKeys* keys = window_keys();
  if (keys == nullptr) return;
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_window_key), keys);
  g_signal_connect(window, "key-release-event", G_CALLBACK(on_window_key), keys);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_window_focus_out), keys);
  g_signal_connect(view, "event", G_CALLBACK(on_view_event), keys);
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* state = static_cast<WindowState*>(data);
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
  explicit Window(std::shared_ptr<WindowState> state) : state_(std::move(state)) {}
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
    if (std::optional<std::string> id = take_startup_id()) use_startup_id(state_->window, *id);
    gtk_window_present_with_time(state_->window, GDK_CURRENT_TIME);
    return {};
  }

  std::string current_url() override {
    if (state_->destroyed) return {};
    return current_uri(state_->view);
  }

  // The core's one receive function, called in the top document's main world with the
  // message as its argument: the same text each time, which the engine compiles once.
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
  std::shared_ptr<WindowState> state_;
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

}  // namespace

Result<std::unique_ptr<platform::NativeWindow>> create_web_window(
    GtkApplication* application, WebContext& context, const WindowSettings& settings,
    const platform::PageSetup& page, std::shared_ptr<platform::WebViewHost> host) {
  context.serve_page_set(page);
  apply_color_scheme(settings.color_scheme);

  auto state = std::make_shared<WindowState>();
  state->host = std::move(host);
  state->navigation_rule = settings.navigation_rule;
  state->permission_rule = settings.permission_rule;
  state->receive_body = page.receive_body;
  state->receive_argument = page.receive_argument;
  gchar* local_scheme = g_uri_parse_scheme(page.local_origin.c_str());
  state->local_scheme = local_scheme != nullptr ? local_scheme : "";
  g_free(local_scheme);

  // The core's scripts, in its order; those of the bridge's world go to that world, where
  // the message handler lives.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  for (const platform::DocumentScript& script : page.document_scripts) {
    add_script(content, script.source,
               script.world == platform::ScriptWorld::bridge ? page.bridge_world.c_str() : nullptr);
  }
  const std::string signal = "script-message-received::" + page.bridge_handler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_script_message), state.get());
  if (!webkit_user_content_manager_register_script_message_handler_in_world(content, page.bridge_handler.c_str(),
                                                                            page.bridge_world.c_str())) {
    g_object_unref(content);
    return Error{"the bridge's message handler cannot be registered"};
  }

  WebKitSettings* web_settings = make_settings(settings);
  GtkWidget* view_widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                                   "user-content-manager", content, "settings",
                                                   web_settings, nullptr));
  g_object_unref(web_settings);
  g_object_unref(content);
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

  g_signal_connect(view_widget, "load-changed", G_CALLBACK(on_load_changed), state.get());
  g_signal_connect(view_widget, "decide-policy", G_CALLBACK(on_decide_policy), state.get());
  g_signal_connect(view_widget, "load-failed", G_CALLBACK(on_load_failed), state.get());
  g_signal_connect(view_widget, "permission-request", G_CALLBACK(on_permission_request), state.get());
  g_signal_connect(view_widget, "query-permission-state", G_CALLBACK(on_query_permission_state), state.get());
  g_signal_connect(view_widget, "show-notification", G_CALLBACK(on_show_notification), state.get());
  g_signal_connect(view_widget, "web-process-terminated", G_CALLBACK(on_web_process_terminated), state.get());
  g_signal_connect(window_widget, "destroy", G_CALLBACK(on_destroy), state.get());
  feed_window_keys(window_widget, view_widget);
  // The window keeps the state alive for its handlers.
  g_object_set_data_full(G_OBJECT(window_widget), "fw-window-state", new std::shared_ptr<WindowState>(state),
                         [](gpointer p) { delete static_cast<std::shared_ptr<WindowState>*>(p); });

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
