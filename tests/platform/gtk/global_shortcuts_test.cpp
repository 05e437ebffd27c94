#include "global_shortcuts.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace fw::gtk {
namespace {

constexpr std::uint8_t f8 = 0x77;
constexpr const char* ours = "/org/freedesktop/portal/desktop/session/1_7/talk_key_2";
constexpr const char* older = "/org/freedesktop/portal/desktop/session/1_7/talk_key_1";
constexpr const char* next = "/org/freedesktop/portal/desktop/session/1_7/talk_key_4";

struct HoldCase {
  const char* what;
  std::function<void(ShortcutHold&)> events;
  std::optional<std::uint8_t> held;
};

TEST(ShortcutHold, SignalsOfOurShortcutHoldTheBoundKey) {
  const auto opened = [](ShortcutHold& h) {
    h.start(f8);
    h.session_opened(ours);
  };
  const HoldCase cases[] = {
      {"nothing yet", [&](ShortcutHold& h) { opened(h); }, std::nullopt},
      {"activated", [&](ShortcutHold& h) { opened(h); h.shortcut_changed(ours, talk_shortcut_id, true); }, f8},
      {"activated then deactivated",
       [&](ShortcutHold& h) {
         opened(h);
         h.shortcut_changed(ours, talk_shortcut_id, true);
         h.shortcut_changed(ours, talk_shortcut_id, false);
       },
       std::nullopt},
      {"another shortcut id", [&](ShortcutHold& h) { opened(h); h.shortcut_changed(ours, "other", true); },
       std::nullopt},
      {"an earlier binding's session, late",
       [&](ShortcutHold& h) { opened(h); h.shortcut_changed(older, talk_shortcut_id, true); }, std::nullopt},
      {"before our session is open",
       [&](ShortcutHold& h) { h.start(f8); h.shortcut_changed(ours, talk_shortcut_id, true); }, std::nullopt},
      {"the session ends while held",
       [&](ShortcutHold& h) {
         opened(h);
         h.shortcut_changed(ours, talk_shortcut_id, true);
         h.end();
       },
       std::nullopt},
      {"its signals after the end",
       [&](ShortcutHold& h) {
         opened(h);
         h.end();
         h.shortcut_changed(ours, talk_shortcut_id, true);
       },
       std::nullopt},
      {"rebound while held",
       [&](ShortcutHold& h) {
         opened(h);
         h.shortcut_changed(ours, talk_shortcut_id, true);
         h.start(0x41);
       },
       std::nullopt},
      {"the new key after rebinding",
       [&](ShortcutHold& h) {
         opened(h);
         h.start(0x41);
         h.session_opened(next);
         h.shortcut_changed(ours, talk_shortcut_id, true);  // the replaced session's, late
         h.shortcut_changed(next, talk_shortcut_id, true);
       },
       0x41},
  };
  for (const HoldCase& c : cases) {
    ShortcutHold hold;
    c.events(hold);
    EXPECT_EQ(hold.held(), c.held) << c.what;
  }
}

}  // namespace
}  // namespace fw::gtk
