// The navigation rule governs top-level documents only: a refused address never becomes the
// top document, and never replaces the page with the engine's error page.
#include "web_view_state.hpp"

namespace fw::gtk {
namespace {

bool refused(const WebViewState& state, const char* uri) {
  return state.navigation_rule && !state.navigation_rule(NavigationRequest{uri != nullptr ? uri : ""});
}

// Stops the pending top-level load if it still goes to a refused address (posted from the
// engine's handler, so the load may have moved on by then).
gboolean stop_refused_load(gpointer data) {
  auto* state = static_cast<std::shared_ptr<WebViewState>*>(data)->get();
  if (!state->destroyed && webkit_web_view_is_loading(state->view) &&
      refused(*state, webkit_web_view_get_uri(state->view))) {
    webkit_web_view_stop_loading(state->view);
  }
  return G_SOURCE_REMOVE;
}

// A redirect of the top-level load names its target here, before any answer of the
// target's: a refused one is stopped now rather than left pending on a host that may
// never answer, while the engine's address (what the access check sees) names it.
void on_load_redirected(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* state = static_cast<WebViewState*>(data);
  if (state->destroyed || event != WEBKIT_LOAD_REDIRECTED || !refused(*state, webkit_web_view_get_uri(view))) return;
  // The idle task holds the state the window keeps (see create_web_window).
  const auto* kept =
      static_cast<std::shared_ptr<WebViewState>*>(g_object_get_data(G_OBJECT(state->window), kept_web_view_state));
  g_idle_add_full(G_PRIORITY_HIGH_IDLE, stop_refused_load, new std::shared_ptr<WebViewState>(*kept),
                  [](gpointer p) { delete static_cast<std::shared_ptr<WebViewState>*>(p); });
}

// A refused address never replaces the page: when its load fails (no answer, a closed
// port, a name that does not resolve, a certificate not trusted ...) the engine would put
// its error page in the page's place; the page stays where it was instead.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError*, gpointer data) {
  auto* state = static_cast<WebViewState*>(data);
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
  auto* state = static_cast<WebViewState*>(data);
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

}  // namespace

void connect_navigation_policy(WebKitWebView* view, WebViewState* state) {
  connect_handlers(view, state,
                   {{"load-changed", G_CALLBACK(on_load_redirected)},
                    {"decide-policy", G_CALLBACK(on_decide_policy)},
                    {"load-failed", G_CALLBACK(on_load_failed)}});
}

}  // namespace fw::gtk
