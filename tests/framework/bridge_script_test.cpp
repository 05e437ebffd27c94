// bridge.js itself, run by a real JavaScript engine against a headless application: the
// test carries the page's posts to the application and the answers and events back.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include "framework/facilities.hpp"
#include "test_app.hpp"

namespace fw {
namespace {

// What a browser gives the bridge and the engine alone lacks, and the platform glue.
constexpr std::string_view prelude = R"(
  var window = globalThis;
  window.top = window;
  if (typeof TextEncoder === 'undefined') {
    globalThis.TextEncoder = class { encode(s) { return { length: unescape(encodeURIComponent(s)).length }; } };
  }
  var posted = [];
  window.__quenlixPost = (text) => { posted.push(text); };
  var r = {};
)";

class ScriptPage {
 public:
  ScriptPage(test::TestApp& t, std::string_view frame_prelude = "")
      : t_(t), context_(jsc_context_new()) {
    eval(std::string(prelude) + std::string(frame_prelude));
    eval(t.page().page_setup().bridge_script);
  }
  ~ScriptPage() { g_object_unref(context_); }
  ScriptPage(const ScriptPage&) = delete;
  ScriptPage& operator=(const ScriptPage&) = delete;

  std::string eval(const std::string& code) {
    JSCValue* value = jsc_context_evaluate(context_, code.c_str(), static_cast<gssize>(code.size()));
    if (JSCException* exception = jsc_context_get_exception(context_)) {
      ADD_FAILURE() << "script failed: " << jsc_exception_get_message(exception);
      jsc_context_clear_exception(context_);
    }
    char* text = jsc_value_to_string(value);
    std::string result = text != nullptr ? text : "";
    g_free(text);
    g_object_unref(value);
    return result;
  }

  // Carries messages both ways until neither side has anything left to say.
  void exchange() {
    for (bool busy = true; busy;) {
      const Json posts = Json::parse(eval("JSON.stringify(posted.splice(0))"));
      for (const auto& text : posts) t_.page().post_raw(text.get<std::string>());
      t_.platform->pump();
      const auto delivered = t_.page().delivered();
      busy = !posts.empty() || delivered.size() > seen_;
      for (; seen_ < delivered.size(); ++seen_) {
        eval("__quenlixReceive(" + Json(delivered[seen_].dump()).dump() + ")");
      }
    }
  }

  Json results() { return Json::parse(eval("JSON.stringify(r)")); }

 private:
  test::TestApp& t_;
  JSCContext* context_;
  std::size_t seen_ = 0;
};

TEST(BridgeScript, InvokeSettlesWithTheAnswer) {
  test::TestApp t;
  ASSERT_TRUE(t.build(test::TestConfig::standard()));
  ScriptPage page(t);
  page.eval(R"(
    quenlix.invoke('ping').then((v) => { r.ping = v; });
    quenlix.invoke('echo', { a: [1, 'x'] }).then((v) => { r.echo = v; });
    quenlix.invoke('echo', new Uint8Array([1, 2, 3])).then((v) => { r.bytes = v; });
    quenlix.invoke('echo', new Uint8Array([9, 8, 7, 6]).subarray(1, 3)).then((v) => { r.view = v; });
    quenlix.invoke('nope', {}).catch((e) => { r.refused = e; });
    quenlix.opener.openUrl('https://example.org/').catch((e) => { r.opener = e; });
    // Texts the application's reader would refuse, and a call it refuses: each settles.
    quenlix.invoke('echo', { ['k\ud800']: 'a\udc00b\ud83d\ude00', t: '\\ud800' }).then((v) => { r.lone = v; });
    let deep = 0;
    for (let i = 0; i < 100; ++i) deep = [deep];
    quenlix.invoke('echo', { deep }).catch((e) => { r.deep = e; });
  )");
  page.exchange();
  EXPECT_EQ(page.results(), (Json{{"ping", "pong"},
                                  {"echo", {{"a", {1, "x"}}}},
                                  {"bytes", 3},
                                  {"view", 2},
                                  {"refused", "Command nope not allowed by ACL"},
                                  {"opener", "Command opener:open-url not allowed by ACL"},
                                  {"lone", {{"k\uFFFD", "a\uFFFDb\U0001F600"}, {"t", "\\ud800"}}},
                                  {"deep", "malformed call: nested deeper than 64 levels"}}));
}

TEST(BridgeScript, ListenersGetTheirEventsUntilTheyUnlisten) {
  test::TestApp t;
  Builder builder(t.platform);
  builder.facility(deep_link());
  ASSERT_TRUE(t.build_with(std::move(builder), test::TestConfig::standard()));
  ScriptPage page(t);
  page.eval(R"(
    r.ptt = [];
    r.links = [];
    quenlix.listen('ptt', (e) => r.ptt.push(e.payload)).then((stop) => { r.stop = stop; });
    quenlix.deepLink.onOpenUrl((urls) => r.links.push(urls));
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

TEST(BridgeScript, FramesGetNoBridge) {
  test::TestApp t;
  ASSERT_TRUE(t.build(test::TestConfig::standard()));
  ScriptPage page(t, "window.top = {};");
  EXPECT_EQ(page.eval("typeof window.quenlix"), "undefined");
}

}  // namespace
}  // namespace fw
