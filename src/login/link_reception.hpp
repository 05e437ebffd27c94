#pragma once
// Login links (quenlix://auth?code=...) from this start's command line or a second start's,
// and the main window brought forward when one arrives or a second start does.
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/url.hpp"

namespace quenlix {

// For a link of a configured deep-link scheme whose host is "auth": stores the first "code"
// item of the query that is a login token, tells every listener with "login-code" and brings
// the main window forward. Any other URL is ignored silently.
void handle_login_link(const fw::App& app, const fw::url::Url& url);

// Listens to the deep-link facility for later links, then handles this start's own.
// Runs before the main window exists.
void start_link_reception(const fw::App& app);

// A second start of the shell handed over its command line (the executable path first): its
// link is handled, and the main window brought forward.
void on_second_instance(fw::App& app, std::vector<std::string> argv, std::string cwd);

}  // namespace quenlix
