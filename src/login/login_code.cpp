#include "login/login_code.hpp"

#include <utility>

#include "framework/facilities.hpp"
#include "shell/service.hpp"
#include "texts.hpp"

namespace quenlix {

bool is_login_token(std::string_view text) {
  if (text.size() != 43) return false;
  for (const char c : text) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '_';
    if (!allowed) return false;
  }
  return true;
}

void LoginCode::replace(std::string code) {
  std::optional<std::string> old;  // freed after the lock is released
  std::lock_guard lock(mutex_);
  old = std::exchange(code_, std::move(code));
}

std::optional<std::string> LoginCode::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(code_, std::nullopt);
}

std::string login_page_url(std::string_view challenge) {
  std::string url(service_origin());
  url += "auth/app?challenge=";
  url += challenge;  // the token alphabet needs no escaping
  return url;
}

void open_login(fw::CommandCall& call) {
  auto challenge = fw::required_text_arg(call.invoke, "challenge");
  if (!challenge) return call.responder.reject(challenge.error().description);
  if (!is_login_token(*challenge)) return call.responder.reject(texts::invalid_request);
  auto* opener = call.app.facility<fw::Opener>();
  if (opener == nullptr) return call.responder.reject("the URL opener is not available");
  if (auto opened = opener->open_url(login_page_url(*challenge)); !opened) {
    return call.responder.reject(opened.error().description);
  }
  call.responder.resolve(nullptr);
}

void take_login_code(fw::CommandCall& call) {
  auto store = call.app.state<LoginCode>();
  if (!store) return call.responder.reject(store.error().description);
  if (auto code = (*store)->take()) {
    call.responder.resolve(*code);
  } else {
    call.responder.resolve(nullptr);
  }
}

}  // namespace quenlix
