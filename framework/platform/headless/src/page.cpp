// The page a headless window shows: the test plays bridge.js, the user and the engine.
#include "state.hpp"

namespace fw::headless {

SimulatedPage::SimulatedPage(WindowSettings settings, platform::PageSetup page,
                             std::shared_ptr<platform::WebViewHost> host)
    : settings_(std::move(settings)), page_(std::move(page)), host_(std::move(host)) {
  std::string initial = page_.address(settings_.url);
  // The first load passes the navigation rule like any other.
  if (!settings_.navigation_rule || settings_.navigation_rule(NavigationRequest{initial})) {
    url_ = std::move(initial);
  } else {
    url_ = "about:blank";
  }
}

std::uint64_t SimulatedPage::post(Json message) {
  const std::uint64_t id = next_id_++;
  message["key"] = page_.bridge_key;
  message["id"] = id;
  post_raw(message.dump(-1, ' ', false, Json::error_handler_t::replace));
  return id;
}

std::uint64_t SimulatedPage::invoke(std::string_view command, const Json& args) {
  return post(Json{{"cmd", command}, {"args", args}});
}

std::uint64_t SimulatedPage::invoke_bytes(std::string_view command, std::vector<std::uint8_t> bytes) {
  return post(Json{{"cmd", command}, {"bytes", bytes}});
}

void SimulatedPage::post_raw(std::string_view text) {
  if (closed) return;
  auto host = host_;  // the call may close the window
  host->on_message(text, nullptr);
}

namespace {

class SimulatedReply final : public platform::MessageReply {
 public:
  explicit SimulatedReply(std::function<void(std::optional<std::string>)> done) : done_(std::move(done)) {}
  ~SimulatedReply() override {
    if (done_) done_(std::nullopt);
  }
  SimulatedReply(const SimulatedReply&) = delete;
  SimulatedReply& operator=(const SimulatedReply&) = delete;

  void send(std::string_view text) override {
    if (!done_) return;  // the engine takes one answer
    auto done = std::move(done_);
    done_ = nullptr;
    done(std::string(text));
  }

 private:
  std::function<void(std::optional<std::string>)> done_;
};

}  // namespace

void SimulatedPage::post_with_reply(std::string_view text, std::function<void(std::optional<std::string>)> done) {
  auto reply = std::make_unique<SimulatedReply>(std::move(done));
  if (closed) return;
  auto host = host_;  // the call may close the window
  host->on_message(text, std::move(reply));
}

std::optional<Answer> SimulatedPage::answer(std::uint64_t id) {
  auto it = answers_.find(id);
  if (it == answers_.end()) return std::nullopt;
  return it->second;
}

std::uint64_t SimulatedPage::listen(std::string_view event) {
  return invoke("event:listen", Json{{"event", event}});
}

std::vector<Json> SimulatedPage::received(std::string_view event) {
  auto it = received_.find(event);
  return it == received_.end() ? std::vector<Json>{} : it->second;
}

std::vector<Json> SimulatedPage::delivered() { return delivered_; }

std::vector<std::string> SimulatedPage::delivered_texts() { return delivered_texts_; }

std::string SimulatedPage::url() { return url_; }

void SimulatedPage::set_url(std::string url) { url_ = std::move(url); }

bool SimulatedPage::navigate(std::string url) {
  if (settings_.navigation_rule && !settings_.navigation_rule(NavigationRequest{url})) return false;
  url_ = std::move(url);
  host_->on_document_started();
  return true;
}

PermissionAnswer SimulatedPage::request_permission(PermissionKind kind, std::string requesting_url) {
  if (!settings_.permission_rule) return PermissionAnswer::default_handling;
  return settings_.permission_rule(PermissionRequest{kind, std::move(requesting_url), url_});
}

std::optional<bool> SimulatedPage::is_focused() {
  focus.calls.emplace_back("is_focused");
  if (focus.focus_query_fails) return std::nullopt;
  return focus.focused;
}

Result<void> SimulatedPage::unminimize() {
  focus.calls.emplace_back("unminimize");
  if (focus.unminimize_fails) return Error{"the window cannot be restored"};
  focus.minimized = false;
  return {};
}

Result<void> SimulatedPage::set_focus() {
  focus.calls.emplace_back("set_focus");
  if (focus.set_focus_fails) return Error{"the window cannot take the focus"};
  focus.focused = true;
  return {};
}

void SimulatedPage::deliver(std::string_view text) {
  delivered_texts_.emplace_back(text);
  Json parsed = Json::parse(text, nullptr, false);
  delivered_.push_back(parsed);
  if (!parsed.is_object()) return;
  if (parsed.contains("event") && parsed["event"].is_string()) {
    received_[parsed["event"].get<std::string>()].push_back(parsed.value("payload", Json()));
  } else if (parsed.contains("id") && parsed["id"].is_number_unsigned()) {
    answers_[parsed["id"].get<std::uint64_t>()] = Answer{parsed.value("ok", false), parsed.value("value", Json())};
  }
}

}  // namespace fw::headless
