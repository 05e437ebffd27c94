/*
 * Answers WebKit's permission requests and state queries from the rule and the kept answers, and
 * asks the user about the rest. A request is split into kinds, and verdict combines their answers
 * into allow, deny or ask. Requests to be asked about wait in open_, with one dialog at a time for
 * the front one. Its response runs answered, which keeps the answer, settles waiting requests it
 * also covers and shows the next prompt. Each queued request holds a reference that is released
 * once it is answered or dropped.
 */
#include "permission_prompt.hpp"

#include <algorithm>
#include <iterator>

namespace fw::gtk {
namespace {

// The fallback for kind_named and asked_kinds. It has to stay last in the table: a kind added
// after it would become the fallback.
constexpr const PermissionKindInfo& unknown_kind = permission_kinds[std::size(permission_kinds) - 1];
static_assert(unknown_kind.name.empty(), "the table ends with the kind for what it does not name");

// Gives a pointer into the constant table, so it stays valid for the whole run and is never null.
AskedKind kind_named(std::string_view name) {
  for (const PermissionKindInfo& kind : permission_kinds) {
    if (kind.name == name) return &kind;
  }
  return &unknown_kind;
}

}  // namespace

std::string readable_site(const std::string& url) {
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(url.c_str());
  std::string site;
  if (origin == nullptr) return site;
  const char* host = webkit_security_origin_get_host(origin);
  if (host != nullptr) {
    gchar* unicode = g_hostname_to_unicode(host);
    site = unicode != nullptr ? unicode : host;
    g_free(unicode);
    if (const guint16 port = webkit_security_origin_get_port(origin); port != 0) site += ":" + std::to_string(port);
    const char* scheme = webkit_security_origin_get_protocol(origin);
    if (scheme != nullptr && g_strcmp0(scheme, "https") != 0) site = std::string(scheme) + "://" + site;
  }
  webkit_security_origin_unref(origin);
  return site;
}

namespace {

// An opaque origin (data:, about:blank ...) has no host: no site to name or keep.
std::string origin_text(WebKitSecurityOrigin* origin) {
  const char* host = webkit_security_origin_get_host(origin);
  if (host == nullptr || *host == '\0') return {};
  gchar* string = webkit_security_origin_to_string(origin);
  std::string text = string != nullptr ? string : "";
  g_free(string);
  return text;
}

// Three kinds read as first, prompt_list, second, prompt_last, third; two are joined by
// prompt_last alone, and a single one gets no joint.
std::string joined_questions(const std::vector<AskedKind>& kinds) {
  std::string text;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (i > 0) text += i + 1 == kinds.size() ? texts::prompt_last : texts::prompt_list;
    text += kinds[i]->question;
  }
  return text;
}

}  // namespace

std::vector<AskedKind> asked_kinds(WebKitPermissionRequest* request) {
  std::vector<AskedKind> kinds;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_audio_device(media)) kinds.push_back(kind_named("microphone"));
    if (webkit_user_media_permission_is_for_video_device(media)) kinds.push_back(kind_named("camera"));
    if (webkit_user_media_permission_is_for_display_device(media)) kinds.push_back(kind_named("display-capture"));
  } else if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    kinds.push_back(kind_named("notifications"));
  } else if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
    kinds.push_back(kind_named("geolocation"));
  } else if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
    kinds.push_back(kind_named("clipboard"));
  } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
    kinds.push_back(kind_named("device-info"));
  } else if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) {
    kinds.push_back(kind_named("pointer-lock"));
  } else if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) {
    kinds.push_back(kind_named("protected-media"));
  } else if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
    kinds.push_back(kind_named("storage-access"));
  }
  // The list must not be empty: verdict would run through no kinds and return allow.
  if (kinds.empty()) kinds.push_back(&unknown_kind);
  return kinds;
}

std::string origin_of(const std::string& url) {
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(url.c_str());
  if (origin == nullptr) return {};
  std::string text = origin_text(origin);
  webkit_security_origin_unref(origin);
  return text;
}

// The answers are held by reference and must outlive this object.
PermissionPrompts::PermissionPrompts(GtkWindow* window, PermissionAnswers& answers, std::function<void()> remembered)
    : window_(window), answers_(answers), remembered_(std::move(remembered)) {}

PermissionPrompts::~PermissionPrompts() { drop_all(); }

// For each kind the rule goes first, then the kept answer. One denied kind denies the whole
// request, one open kind makes it ask, and allow needs all of them allowed. With the camera kept
// as allowed and the microphone unanswered, the result is ask and to_ask holds the microphone
// alone. After a deny, to_ask may be partly filled and means nothing.
PermissionPrompts::Verdict PermissionPrompts::verdict(const std::string& origin, const std::vector<AskedKind>& kinds,
                                                      const Rule& rule, std::vector<AskedKind>* to_ask) const {
  auto allowed = [&](AskedKind kind) -> std::optional<bool> {
    const PermissionAnswer answer = rule(kind->rule_kind);
    if (answer != PermissionAnswer::default_handling) return answer == PermissionAnswer::allow;
    if (origin.empty() || kind->name.empty()) return std::nullopt;
    return answers_.find(origin, std::string(kind->name));
  };
  Verdict combined = Verdict::allow;
  for (AskedKind kind : kinds) {
    std::optional<bool> answer = allowed(kind);
    // The device names: never asked about on their own, a page may read them once it may
    // use a camera or microphone.
    if (kind->name == "device-info" && !answer) {
      answer = allowed(kind_named("camera")).value_or(false) || allowed(kind_named("microphone")).value_or(false);
    }
    // An empty optional does not equal false, so an unanswered kind passes on to the next check.
    if (answer == false) return Verdict::deny;
    if (!answer) {
      combined = Verdict::ask;
      if (to_ask != nullptr) to_ask->push_back(kind);
    }
  }
  return combined;
}

void PermissionPrompts::decide(WebKitPermissionRequest* request, const std::string& top_url, const Rule& rule) {
  const std::string origin = origin_of(top_url);
  std::vector<AskedKind> to_ask;
  switch (verdict(origin, asked_kinds(request), rule, &to_ask)) {
    case Verdict::allow:
      webkit_permission_request_allow(request);
      return;
    case Verdict::deny:
      webkit_permission_request_deny(request);
      return;
    case Verdict::ask:
      break;
  }
  // A page without a site of its own (data:, about:blank) has no one to name in a prompt.
  if (origin.empty()) {
    webkit_permission_request_deny(request);
    return;
  }
  // The answer comes after this call has returned, so the request needs a reference of its own. If
  // a dialog is already up, answered gets to this one later.
  open_.push_back(Open{WEBKIT_PERMISSION_REQUEST(g_object_ref(request)), origin, std::move(to_ask)});
  if (dialog_ == nullptr) show_next();
}

// The kept answers are looked up for the origin that asks, not for the top document. Nothing is
// queued here: an open kind is reported as prompt, and a name not in the table returns false with
// the query unfinished.
bool PermissionPrompts::answer_query(WebKitPermissionStateQuery* query, const Rule& rule) {
  const char* name = webkit_permission_state_query_get_name(query);
  const auto known = std::find_if(std::begin(permission_kinds), std::end(permission_kinds),
                                  [&](const PermissionKindInfo& kind) {
                                    return !kind.query.empty() && name != nullptr && kind.query == name;
                                  });
  if (known == std::end(permission_kinds)) return false;
  WebKitSecurityOrigin* asker = webkit_permission_state_query_get_security_origin(query);
  const std::string origin = asker != nullptr ? origin_text(asker) : std::string();
  WebKitPermissionState state = WEBKIT_PERMISSION_STATE_PROMPT;
  switch (verdict(origin, {&*known}, rule, nullptr)) {
    case Verdict::allow:
      state = WEBKIT_PERMISSION_STATE_GRANTED;
      break;
    case Verdict::deny:
      state = WEBKIT_PERMISSION_STATE_DENIED;
      break;
    case Verdict::ask:
      break;
  }
  webkit_permission_state_query_finish(query, state);
  return true;
}

void PermissionPrompts::show_next() {
  if (open_.empty() || dialog_ != nullptr) return;
  const Open& next = open_.front();
  const std::string question =
      readable_site(next.origin) + std::string(texts::prompt_wants) + joined_questions(next.kinds);
  // The text goes through "%s" so that a percent sign in it is not read as a format.
  dialog_ = gtk_message_dialog_new(window_, GTK_DIALOG_MODAL,
                                   GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog_), "%s", texts::prompt_remembered);
  // The question is the title too: it names the site wherever the window manager shows it.
  gtk_window_set_title(GTK_WINDOW(dialog_), question.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog_), texts::prompt_block, GTK_RESPONSE_REJECT);
  gtk_dialog_add_button(GTK_DIALOG(dialog_), texts::prompt_allow, GTK_RESPONSE_ACCEPT);
  // Enter on a fresh prompt blocks; allowing takes a deliberate choice.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_REJECT);
  g_signal_connect(dialog_, "response", G_CALLBACK(on_response), this);
  // Sets dialog_ to null if the dialog goes away by other means than close_dialog.
  g_object_add_weak_pointer(G_OBJECT(dialog_), reinterpret_cast<gpointer*>(&dialog_));
  gtk_widget_show(dialog_);
}

void PermissionPrompts::on_response(GtkDialog*, gint response, gpointer self_pointer) {
  auto* self = static_cast<PermissionPrompts*>(self_pointer);
  // Closed without an answer (Escape, the window's close button): no for now, asked again
  // next time.
  const bool answer = response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_REJECT;
  self->answered(response == GTK_RESPONSE_ACCEPT, answer);
}

// The dialog closes first because show_next does nothing while dialog_ is set. The answer decides
// the whole request, including kinds that were allowed before and not named in the prompt.
void PermissionPrompts::answered(bool allowed, bool remember) {
  close_dialog();
  if (open_.empty()) return;
  Open done = std::move(open_.front());
  open_.pop_front();
  bool kept = false;
  if (remember) {
    for (AskedKind kind : done.kinds) {
      if (kind->name.empty()) continue;
      // Not kept on the disk: still this run's answer (answers_ holds it).
      (void)answers_.remember(done.origin, std::string(kind->name), allowed);
      kept = true;
    }
  }
  if (allowed) {
    webkit_permission_request_allow(done.request);
  } else {
    webkit_permission_request_deny(done.request);
  }
  g_object_unref(done.request);
  // Requests waiting behind this one that the answer settles are not asked again.
  const Rule no_rule = [](PermissionKind) { return PermissionAnswer::default_handling; };
  for (auto it = open_.begin(); it != open_.end();) {
    // The queued kinds are those the rule left open, so the kept answers alone are consulted. If
    // the camera was just blocked for a site, a second camera request from it is denied here
    // without a prompt.
    const Verdict settled = verdict(it->origin, it->kinds, no_rule, nullptr);
    if (settled == Verdict::ask) {
      ++it;
      continue;
    }
    if (settled == Verdict::allow) {
      webkit_permission_request_allow(it->request);
    } else {
      webkit_permission_request_deny(it->request);
    }
    g_object_unref(it->request);
    it = open_.erase(it);
  }
  if (kept && remembered_) remembered_();
  show_next();
}

// The handler and the weak pointer are removed before the dialog is destroyed, so its end cannot
// call on_response or write to dialog_.
void PermissionPrompts::close_dialog() {
  if (dialog_ == nullptr) return;
  GtkWidget* dialog = dialog_;
  g_object_remove_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog_));
  dialog_ = nullptr;
  g_signal_handlers_disconnect_by_data(dialog, this);
  gtk_widget_destroy(dialog);
}

// These denials are not remembered, so the site can be asked about again.
void PermissionPrompts::drop_all() {
  close_dialog();
  for (Open& open : open_) {
    webkit_permission_request_deny(open.request);
    g_object_unref(open.request);
  }
  open_.clear();
}

}  // namespace fw::gtk
