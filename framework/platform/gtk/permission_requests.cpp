// The web view's permission requests and queries, mapped onto the permission rule and, for
// what the rule leaves open, the prompts.
#include "web_view_state.hpp"

namespace fw::gtk {
namespace {

// The rule answers what it can; what it leaves to the web view, WebKit would deny unasked:
// the prompts answer that (remembered answers, else the user).
PermissionPrompts::Rule rule_for(WebViewState& state, const std::string& top_url) {
  // WebKit does not say which document asked; the rule decides on the top-level address.
  return [&state, top_url](PermissionKind kind) {
    return state.permission_rule(PermissionRequest{kind, "", top_url});
  };
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  auto* state = static_cast<WebViewState*>(data);
  if (!state->permission_rule || state->destroyed) return FALSE;
  const std::string top_url = current_uri(state->view);
  state->prompts->decide(request, top_url, rule_for(*state, top_url));
  return TRUE;
}

gboolean on_query_permission_state(WebKitWebView*, WebKitPermissionStateQuery* query, gpointer data) {
  auto* state = static_cast<WebViewState*>(data);
  if (!state->permission_rule || state->destroyed) return FALSE;
  return state->prompts->answer_query(query, rule_for(*state, current_uri(state->view))) ? TRUE : FALSE;
}

// The document that asked is gone with its process.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  static_cast<WebViewState*>(data)->prompts->drop_all();
}

}  // namespace

void connect_permission_requests(WebKitWebView* view, WebViewState* state) {
  connect_handlers(view, state,
                   {{"permission-request", G_CALLBACK(on_permission_request)},
                    {"query-permission-state", G_CALLBACK(on_query_permission_state)},
                    {"web-process-terminated", G_CALLBACK(on_web_process_terminated)}});
}

}  // namespace fw::gtk
