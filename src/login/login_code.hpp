#pragma once
// The pending login code and the two page commands of the browser login hand-off.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app.hpp"

namespace quenlix {

// Exactly 43 bytes of the URL-safe Base64 alphabet: A-Z a-z 0-9 - _.
bool is_login_token(std::string_view text);

// The login code received and not yet taken. Only a text in login token form is put in.
class LoginCode {
 public:
  // Drops a code not taken yet.
  void replace(std::string code);
  // Moves the code out, leaving none.
  std::optional<std::string> take();

 private:
  std::mutex mutex_;
  std::optional<std::string> code_;
};

// The service's login page for a challenge: origin + "auth/app?challenge=" + challenge.
std::string login_page_url(std::string_view challenge);

// Page command: opens the login page for the text argument "challenge" in the system's
// browser. "Geçersiz istek" when the challenge is no login token.
void open_login(fw::CommandCall& call);

// Page command: the pending code, which leaves the store, or null.
void take_login_code(fw::CommandCall& call);

}  // namespace quenlix
