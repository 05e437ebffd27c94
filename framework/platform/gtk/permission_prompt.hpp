#pragma once
// What WebKitGTK leaves unanswered it denies, where WebView2 asks the user. A request the
// window's permission rule leaves to the web view is answered here: by the answer the user
// gave this site before, else by a prompt attached to the window (which site asks, for
// what, Allow and Block), whose answer is remembered. The page's own questions about its
// permissions (navigator.permissions.query) get the same answers.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "framework/platform.hpp"
#include "permission_answers.hpp"
#include "permission_kinds.hpp"

namespace fw::gtk {

// What a request asks for: an entry of permission_kinds each.
using AskedKind = const PermissionKindInfo*;
std::vector<AskedKind> asked_kinds(WebKitPermissionRequest* request);

// The origin an answer is kept under ("https://host:port"); empty for an opaque one.
std::string origin_of(const std::string& url);
// The site as the prompt names it: the host in Unicode, a port that is not the scheme's
// own, and the scheme unless it is https.
std::string readable_site(const std::string& url);

class PermissionPrompts {
 public:
  using Rule = std::function<PermissionAnswer(PermissionKind)>;

  // `remembered` runs after an answer was kept (the notification permissions follow it).
  PermissionPrompts(GtkWindow* window, PermissionAnswers& answers, std::function<void()> remembered);
  ~PermissionPrompts();
  PermissionPrompts(const PermissionPrompts&) = delete;
  PermissionPrompts& operator=(const PermissionPrompts&) = delete;

  // Answers a request the rule does not answer alone; `top_url` is the top document's.
  void decide(WebKitPermissionRequest* request, const std::string& top_url, const Rule& rule);
  // navigator.permissions.query: true when answered.
  bool answer_query(WebKitPermissionStateQuery* query, const Rule& rule);
  // The document that asked is gone: every open request is answered no, its prompt closes.
  void drop_all();

 private:
  struct Open {
    WebKitPermissionRequest* request;  // a reference of ours
    std::string origin;
    std::vector<AskedKind> kinds;  // those the user is asked about
  };
  enum class Verdict { allow, deny, ask };

  Verdict verdict(const std::string& origin, const std::vector<AskedKind>& kinds, const Rule& rule,
                  std::vector<AskedKind>* to_ask) const;
  void show_next();
  void answered(bool allowed, bool remember);
  void close_dialog();
  static void on_response(GtkDialog* dialog, gint response, gpointer self);

  GtkWindow* window_;
  PermissionAnswers& answers_;
  std::function<void()> remembered_;
  std::deque<Open> open_;  // the front one is shown
  GtkWidget* dialog_ = nullptr;
};

}  // namespace fw::gtk
