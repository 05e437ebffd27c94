// The bridge contract: bridge.js with each transport's own texts, exactly as the framework
// makes them (the document-start scripts, the post glue, what is delivered to the page), run
// by a real JavaScript engine against a headless application. The test plays the engine:
// it carries the page's posts to the application (on WebKit with each post's reply) and
// hands each answer and delivered text to the page the way that engine would.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <deque>

#include "framework/facilities.hpp"
#include "test_app.hpp"

namespace fw {
namespace {

using platform::Transport;

// What a browser gives the scripts and the engine alone lacks: a window, a document to
// dispatch events on, and the events.
constexpr std::string_view browser = R"(
  var window = globalThis;
  window.top = window;
  if (typeof TextEncoder === 'undefined') {
    globalThis.TextEncoder = class { encode(s) { return { length: unescape(encodeURIComponent(s)).length }; } };
  }
  class EventTarget {
    addEventListener(type, listener) { (this.listeners ??= {})[type] = [...(this.listeners[type] ?? []), listener]; }
    dispatchEvent(event) {
      for (const listener of (this.listeners ?? {})[event.type] ?? []) listener.call(this, event);
      return true;
    }
  }
  window.addEventListener = EventTarget.prototype.addEventListener;
  window.dispatchEvent = EventTarget.prototype.dispatchEvent;
  class Event {
    constructor(type) { this.type = type; this.defaultPrevented = false; }
    preventDefault() { this.defaultPrevented = true; }
  }
  class MouseEvent extends Event { constructor(type, init) { super(type); this.button = init?.button ?? 0; } }
  class CustomEvent extends Event { constructor(type, init) { super(type); this.detail = init?.detail ?? null; } }
  class MessageEvent extends Event { constructor(type, init) { super(type); this.data = init?.data ?? null; } }
  var document = new EventTarget();
  var posted = [];  // what reached the engine's message channel
  var r = {};
)";

// How each engine lets the page post, and how it runs a script of the bridge's world.
constexpr std::string_view webkit_engine = R"(
  // The bridge's isolated world: its own window, the same document.
  var bridgeWorld = { webkit: { messageHandlers: {} } };
  bridgeWorld.top = bridgeWorld;
  // A handler registered with a reply: each post's promise settles with what the
  // application answers on it (undefined when it gives nothing), noted in `replied`.
  var replies = [];
  var replied = [];
  bridgeWorld.webkit.messageHandlers[HANDLER] = {
    postMessage: (text) => new Promise((resolve) => {
      posted.push(text);
      replies.push((answer) => { replied.push(answer ?? null); resolve(answer); });
    }),
  };
)";
constexpr std::string_view webview2_engine = R"(
  window.chrome = { webview: new EventTarget() };
  window.chrome.webview.postMessage = (message) => { posted.push(message); };
)";

std::string name(Transport transport) { return transport == Transport::webkit ? "WebKit" : "WebView2"; }

// One document of the page in its own script context.
class ScriptPage {
 public:
  ScriptPage(test::TestApp& t, bool in_frame = false)
      : t_(t), context_(jsc_context_new(), [](JSCContext* context) { g_object_unref(context); }) {
    const platform::PageSetup& page = t.page().page_setup();
    seen_ = t.page().delivered_texts().size();
    eval(std::string(browser));
    if (page.transport == Transport::webkit) {
      std::string engine(webkit_engine);
      engine.replace(engine.find("HANDLER"), 7, Json(page.bridge_handler).dump());
      eval(engine);
    } else {
      eval(std::string(webview2_engine));
    }
    if (in_frame) eval("window.top = {}; if (typeof bridgeWorld !== 'undefined') bridgeWorld.top = {};");
    for (const platform::DocumentScript& script : page.document_scripts) {
      eval(script.world == platform::ScriptWorld::bridge ? "(function (window) {\n" + script.source + "\n})(bridgeWorld);"
                                                         : script.source);
    }
  }
  ScriptPage(const ScriptPage&) = delete;
  ScriptPage& operator=(const ScriptPage&) = delete;

  std::string eval(const std::string& code) { return eval_in(context_.get(), code); }

  static std::string eval_in(JSCContext* context, const std::string& code) {
    JSCValue* value = jsc_context_evaluate(context, code.c_str(), static_cast<gssize>(code.size()));
    if (JSCException* exception = jsc_context_get_exception(context)) {
      ADD_FAILURE() << "script failed: " << jsc_exception_get_message(exception);
      jsc_context_clear_exception(context);
    }
    char* text = jsc_value_to_string(value);
    std::string result = text != nullptr ? text : "";
    g_free(text);
    g_object_unref(value);
    return result;
  }

  // Posts this document's messages to the application. A WebKit post's reply settles its
  // promise when the application answers on it or drops it, as the engine does; the
  // document's context is kept for a reply dropped after the document.
  bool post() {
    const Json posts = Json::parse(eval("JSON.stringify(posted.splice(0))"));
    const bool with_reply = t_.page().page_setup().transport == Transport::webkit;
    for (const auto& entry : posts) {
      EXPECT_TRUE(entry.is_string()) << "the glue posts texts";
      const std::string text = entry.is_string() ? entry.get<std::string>() : entry.dump();
      if (!with_reply) {
        t_.page().post_raw(text);
        continue;
      }
      const std::string settle = "replies[" + std::to_string(replies_++) + "](";
      t_.page().post_with_reply(text, [context = context_, settle](std::optional<std::string> answer) {
        eval_in(context.get(), settle + (answer ? Json(*answer).dump() : "undefined") + ");");
      });
    }
    return !posts.empty();
  }

  // Hands what the application delivered since the last time to this document, as the
  // engine does: WebKit calls the setup's receive body as an async function with the
  // message as its argument, WebView2 fires a "message" event with it. (WebKit's answers
  // come on their posts' replies instead.)
  bool receive() {
    const platform::PageSetup& page = t_.page().page_setup();
    const auto texts = t_.page().delivered_texts();
    const bool any = texts.size() > seen_;
    for (; seen_ < texts.size(); ++seen_) {
      if (page.transport == Transport::webkit) {
        eval("(async function (" + page.receive_argument + ") {\n" + page.receive_body + "\n})(" +
             Json(texts[seen_]).dump() + ");");
      } else {
        eval("window.chrome.webview.dispatchEvent(new MessageEvent('message', { data: " + Json(texts[seen_]).dump() +
             " }));");
      }
    }
    return any;
  }

  // Carries messages both ways until neither side has anything left to say.
  void exchange() {
    for (bool busy = true; busy;) {
      busy = post();
      t_.platform->pump();
      busy = receive() || busy;
    }
  }

  Json results() { return Json::parse(eval("JSON.stringify(r)")); }

 private:
  test::TestApp& t_;
  std::shared_ptr<JSCContext> context_;
  std::size_t seen_ = 0;
  std::size_t replies_ = 0;  // the WebKit posts so far, each with its reply
};

// "echo" answers its arguments (or the count of raw bytes), "greet" decodes a required
// text, "later" is answered when the test says.
struct ContractApp : test::TestApp {
  std::deque<Responder> held;

  explicit ContractApp(Transport transport, bool deep_link = false) {
    platform->set_transport(transport);
    Builder builder(platform);
    builder.command_handler([this](CommandCall& call) {
      if (call.invoke.command == "greet") {
        auto name = required_text_arg(call.invoke, "name");
        if (!name) return call.responder.reject(name.error().description), true;
        return call.responder.resolve("hello " + *name), true;
      }
      if (call.invoke.command == "later") return held.push_back(std::move(call.responder)), true;
      return test::test_commands(call);
    });
    if (deep_link) builder.facility(fw::deep_link());
    config.file("app.json", R"({"productName":"Test","version":"1.0.0","identifier":"com.example.test",)" +
                                test::page_names_member() + R"(,
        "facilities":{"deep-link":{"desktop":{"schemes":["quenlix"]}}}})");
    config.file("permissions/app.json", R"({"permissions":[
        {"identifier":"allow-echo","commands":{"allow":["echo"]}},
        {"identifier":"allow-greet","commands":{"allow":["greet"]}},
        {"identifier":"allow-later","commands":{"allow":["later"]}}]})");
    config.file("capabilities/page.json", R"({"identifier":"page","windows":["main"],
        "remote":{"urls":["https://app.example.com/*"]},
        "permissions":["allow-echo","allow-greet","allow-later","core:event:allow-listen","core:event:allow-unlisten"]})");
    built = build_with(std::move(builder), config);
  }

  test::TestConfig config;
  Result<void> built;
};

class BridgeContract : public testing::TestWithParam<Transport> {};

TEST_P(BridgeContract, CallsSettleWithTheirAnswersAndExactFailureTexts) {
  ContractApp t(GetParam());
  ASSERT_TRUE(t.built) << t.built.error().description;
  ScriptPage page(t);
  page.eval(R"(
    probe.invoke('echo', { a: [1, 'x'], s: 'ğ "q" \\ \u2028 </script>' }).then((v) => { r.echo = v; });
    probe.invoke('echo').then((v) => { r.none = v; });
    probe.invoke('greet', { name: 'Ada' }).then((v) => { r.greet = v; });
    probe.invoke('greet', {}).catch((e) => { r.missing = e; });
    probe.invoke('greet', { name: 5 }).catch((e) => { r.mistyped = e; });
    probe.invoke('nope', {}).catch((e) => { r.refused = e; });
    probe.invoke('echo', new Uint8Array([1, 2, 3])).then((v) => { r.bytes = v; });
    probe.invoke('echo', new Uint8Array([9, 8, 7, 6]).subarray(1, 3)).then((v) => { r.view = v; });
    // Texts the application's reader would refuse, and a call it refuses: each settles.
    probe.invoke('echo', { ['k\ud800']: 'a\udc00b\ud83d\ude00', t: '\\ud800' }).then((v) => { r.lone = v; });
    let deep = 0;
    for (let i = 0; i < 100; ++i) deep = [deep];
    probe.invoke('echo', { deep }).catch((e) => { r.deep = e; });
  )");
  page.exchange();
  EXPECT_EQ(page.results(),
            (Json{{"echo", {{"a", {1, "x"}}, {"s", "ğ \"q\" \\ \u2028 </script>"}}},
                  {"none", Json::object()},
                  {"greet", "hello Ada"},
                  {"missing", "invalid args `name` for command `greet`: command greet missing required key name"},
                  {"mistyped", "invalid args `name` for command `greet`: invalid type: integer `5`, expected a string"},
                  {"refused", "Command nope not allowed by ACL"},
                  {"bytes", 3},
                  {"view", 2},
                  {"lone", {{"k\uFFFD", "a\uFFFDb\U0001F600"}, {"t", "\\ud800"}}},
                  {"deep", "malformed call: nested deeper than 64 levels"}}));
}

// The limit is on the UTF-8 bytes the application reads, not on the text's length.
TEST_P(BridgeContract, ThePageRefusesACallLargerThan1MiBItself) {
  ContractApp t(GetParam());
  ASSERT_TRUE(t.built) << t.built.error().description;
  ScriptPage page(t);
  page.eval(R"(
    probe.invoke('echo', { s: 'ğ'.repeat(400000) }).then((v) => { r.under = v.s.length; });
    probe.invoke('echo', { s: 'ğ'.repeat(600000) }).catch((e) => { r.over = e; });
  )");
  EXPECT_EQ(page.eval("JSON.stringify(r)"), R"({"over":"the call is larger than 1 MiB"})") << "refused before posting";
  page.exchange();
  EXPECT_EQ(page.results(), (Json{{"under", 400000}, {"over", "the call is larger than 1 MiB"}}));
}

TEST_P(BridgeContract, ListenersGetTheirEventsUntilTheyUnlisten) {
  ContractApp t(GetParam(), /*deep_link=*/true);
  ASSERT_TRUE(t.built) << t.built.error().description;
  ScriptPage page(t);
  page.eval(R"(
    r.ptt = [];
    r.links = [];
    probe.listen('ptt', (e) => r.ptt.push(e.payload)).then((stop) => { r.stop = stop; });
    probe.deepLink.onOpenUrl((urls) => r.links.push(urls));
  )");
  page.exchange();
  ASSERT_TRUE(t.app->emit("ptt", true));
  ASSERT_TRUE(t.app->facility<DeepLink>()->handle_cli_arguments({"/usr/bin/quenlix", "quenlix://auth?code=1"}));
  page.exchange();
  page.eval("r.stop().then(() => { r.stopped = true; }); delete r.stop;");
  page.exchange();
  ASSERT_TRUE(t.app->emit("ptt", false));
  page.exchange();
  EXPECT_EQ(page.results(), (Json{{"ptt", {true}}, {"links", {{"quenlix://auth?code=1"}}}, {"stopped", true}}));
}

// The next document counts its calls from 1 again: an answer meant for the one before must
// never settle its call of the same id.
TEST_P(BridgeContract, AnAnswerAfterANewDocumentStartedReachesNobody) {
  ContractApp t(GetParam());
  ASSERT_TRUE(t.built) << t.built.error().description;
  ScriptPage first(t);
  first.eval("probe.invoke('later', {}).then((v) => { r.first = v; }, (e) => { r.first = e; });");
  first.exchange();
  ASSERT_EQ(t.held.size(), 1u);

  ASSERT_TRUE(t.page().navigate("https://app.example.com/next"));
  ScriptPage next(t);
  next.eval("probe.invoke('later', {}).then((v) => { r.next = v; });");
  next.exchange();
  ASSERT_EQ(t.held.size(), 2u);

  const auto delivered = t.page().delivered_texts().size();
  t.held.front().resolve("for the first document");
  t.platform->pump();
  EXPECT_EQ(t.page().delivered_texts().size(), delivered) << "nothing is handed to the engine";
  first.receive();
  next.receive();
  EXPECT_EQ(first.results(), Json::object());
  EXPECT_EQ(next.results(), Json::object());
  const bool webkit = GetParam() == Transport::webkit;
  // WebKit: the old post's reply is let go at once, with nothing on it.
  if (webkit) EXPECT_EQ(first.eval("JSON.stringify(replied)"), "[null]");

  t.held.back().resolve("for the next document");
  next.exchange();
  EXPECT_EQ(next.results(), (Json{{"next", "for the next document"}}));
  EXPECT_EQ(t.page().delivered_texts().size(), delivered + (webkit ? 0 : 1)) << "WebKit answers on the reply";
}

TEST_P(BridgeContract, FramesGetNoBridgeAndNoGlue) {
  ContractApp t(GetParam());
  ASSERT_TRUE(t.built) << t.built.error().description;
  ScriptPage frame(t, /*in_frame=*/true);
  EXPECT_EQ(frame.eval("typeof window.probe + ' ' + typeof window.__probePost"), "undefined undefined");
  // Nothing the frame does reaches the channel.
  frame.eval("document.dispatchEvent(new CustomEvent('probe-bridge-post', { detail: '{}' }));");
  EXPECT_FALSE(frame.post());
}

// WebView2 moves the history on the mouse's back (3) and forward (4) buttons unless their
// mouseup is cancelled, in the top document or the frame under the pointer; WebKitGTK never
// does, so its pages get nothing.
TEST_P(BridgeContract, MouseBackAndForwardButtonsLeaveTheHistoryAlone) {
  ContractApp t(GetParam());
  ASSERT_TRUE(t.built) << t.built.error().description;
  const std::string expected =
      GetParam() == Transport::webview2 ? "false false false true true" : "false false false false false";
  for (const bool in_frame : {false, true}) {
    ScriptPage page(t, in_frame);
    EXPECT_EQ(page.eval("[0, 1, 2, 3, 4].map((button) => {"
                        "  const event = new MouseEvent('mouseup', { button });"
                        "  window.dispatchEvent(event);"
                        "  return event.defaultPrevented; }).join(' ')"),
              expected)
        << (in_frame ? "in a frame" : "in the top document");
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, BridgeContract, testing::Values(Transport::webkit, Transport::webview2),
                         [](const testing::TestParamInfo<Transport>& param) { return name(param.param); });

}  // namespace
}  // namespace fw
