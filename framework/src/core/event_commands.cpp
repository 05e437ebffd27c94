// "event:listen" {"event"} -> listener id, "event:unlisten" {"event","eventId"},
// "event:emit" {"event","payload"}.
#include "event_commands.hpp"

#include "app_core.hpp"
#include "arguments.hpp"
#include "web_view_host.hpp"

namespace fw::detail {
namespace {

Result<std::uint64_t> listener_id_arg(const Invoke& invoke, std::string_view key) {
  auto value = required_member(invoke, key);
  if (!value) return value.error();
  if (!(*value)->is_number_unsigned()) return invalid_args(invoke, key, invalid_type(**value, "u64"));
  return (*value)->get<std::uint64_t>();
}

void listen(CommandCall& call) {
  auto event = required_text_arg(call.invoke, "event");
  if (!event) return call.responder.reject(event.error().description);
  auto entry = CoreAccess::of(call.app)->find_window(call.invoke.window_label);
  if (!entry) return call.responder.reject("the calling webview is gone");
  call.responder.resolve(entry->host->add_page_listener(*event));
}

void unlisten(CommandCall& call) {
  auto event = required_text_arg(call.invoke, "event");
  if (!event) return call.responder.reject(event.error().description);
  auto id = listener_id_arg(call.invoke, "eventId");
  if (!id) return call.responder.reject(id.error().description);
  if (auto entry = CoreAccess::of(call.app)->find_window(call.invoke.window_label)) {
    entry->host->remove_page_listener(*event, *id);
  }
  call.responder.resolve(nullptr);
}

void emit(CommandCall& call) {
  auto event = required_text_arg(call.invoke, "event");
  if (!event) return call.responder.reject(event.error().description);
  const Json* args = std::get_if<Json>(&call.invoke.args);
  Json payload = args != nullptr && args->contains("payload") ? (*args)["payload"] : Json();
  auto sent = call.app.emit(*event, payload);
  if (!sent) return call.responder.reject(sent.error().description);
  call.responder.resolve(nullptr);
}

constexpr PageCommand commands[] = {
    {"listen", listen},
    {"unlisten", unlisten},
    {"emit", emit},
};

}  // namespace

CommandTable event_commands() { return commands; }

}  // namespace fw::detail
