// A web view's messages in the core: each call checked, routed and answered once, to the
// document that made it; the page listeners and verdicts of the document shown.
#include "web_view_host.hpp"

#include <exception>

#include "app_core.hpp"
#include "bridge_message.hpp"

namespace fw::detail {

namespace {

// The responder of one call: its answer goes, on the main thread, to the document that made
// the call and to no other — the next document counts its calls from 1 again, and would
// take it for one of its own. It goes back on the post's own reply where the engine gives
// one; the sink runs once and hands the reply on, and one not used (a document gone) is
// dropped right there.
Responder answer_to(const std::shared_ptr<AppCore>& core, const std::shared_ptr<WindowEntry>& entry, std::uint64_t id,
                    std::uint64_t document, std::unique_ptr<platform::MessageReply> reply) {
  std::weak_ptr<AppCore> weak_core = core;
  std::weak_ptr<WindowEntry> weak_entry = entry;
  std::shared_ptr<platform::MessageReply> held = std::move(reply);
  return Responder([weak_core, weak_entry, id, document, held](bool ok, const Json& value) mutable {
    std::shared_ptr<platform::MessageReply> way_back = std::move(held);
    auto app = weak_core.lock();
    if (!app) return;
    auto deliver = [weak_entry, document, way_back = std::move(way_back), text = answer_message(id, ok, value)] {
      auto window = weak_entry.lock();
      if (!window || !window->native || window->host->document() != document) return;
      if (way_back) {
        way_back->send(text);
      } else {
        window->native->deliver(text);
      }
    };
    if (app->platform->on_main_thread()) {
      deliver();
    } else {
      app->dispatch(std::move(deliver));
    }
  });
}

}  // namespace

WebViewHostImpl::WebViewHostImpl(std::weak_ptr<AppCore> core, std::string label)
    : core_(std::move(core)), label_(std::move(label)) {}

// Called from the platform's message handler.
void WebViewHostImpl::on_message(std::string_view text, std::unique_ptr<platform::MessageReply> reply) {
  run_contained([&] { handle_message(text, std::move(reply)); });
}

void WebViewHostImpl::handle_message(std::string_view text, std::unique_ptr<platform::MessageReply> reply) {
  auto core = core_.lock();
  if (!core) return;
  auto entry = core->find_window(label_);
  if (!entry || entry->host.get() != this || !entry->native) return;

  PageMessage message = read_page_message(text, core->bridge_key);
  auto* page_call = std::get_if<PageCall>(&message);
  auto* malformed = std::get_if<MalformedCall>(&message);
  if (page_call == nullptr && malformed == nullptr) return;  // not a call of ours
  const std::uint64_t id = page_call != nullptr ? page_call->id : malformed->id;
  Responder responder = answer_to(core, entry, id, document_, std::move(reply));

  // Checked before anything else of the call is looked at: a command the page may not
  // call gets the refusal however the rest of the call looks.
  std::string url = entry->native->current_url();
  const std::string& command = page_call != nullptr ? page_call->command : malformed->command;
  const bool named = page_call != nullptr || !command.empty();
  if (named && !verdicts_.admits(core->access, command, entry->label, url, core->page.local_origin)) {
    return responder.reject(refusal_text(command));
  }
  if (malformed != nullptr) return responder.reject(malformed->reason);

  CommandCall call{App(core),
                   Invoke{std::move(page_call->command), std::move(page_call->args), entry->label, std::move(url)},
                   std::move(responder)};
  try {
    core->route(call);
  } catch (const std::exception& e) {
    // What a command throws reaches the page as its failure.
    call.responder.reject(std::string("command failed: ") + e.what());
  } catch (...) {
    call.responder.reject("command failed");
  }
}

void WebViewHostImpl::on_document_started() {
  ++document_;
  page_listeners_.clear();
  verdicts_.forget();
}

void WebViewHostImpl::on_closed() {
  if (auto core = core_.lock()) core->drop_window(label_);
}

void WebViewHostImpl::on_failed(const Error& error) {
  auto core = core_.lock();
  if (core && !core->failure) core->failure = error;
}

std::uint64_t WebViewHostImpl::add_page_listener(const std::string& event) {
  const std::uint64_t id = next_page_listener_++;
  page_listeners_[event].push_back(id);
  return id;
}

void WebViewHostImpl::remove_page_listener(const std::string& event, std::uint64_t id) {
  auto it = page_listeners_.find(event);
  if (it == page_listeners_.end()) return;
  std::erase(it->second, id);
  if (it->second.empty()) page_listeners_.erase(it);
}

std::vector<std::uint64_t> WebViewHostImpl::page_listeners(const std::string& event) const {
  auto it = page_listeners_.find(event);
  return it == page_listeners_.end() ? std::vector<std::uint64_t>{} : it->second;
}

}  // namespace fw::detail
