#include "keycode_table.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

// After GoogleTest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>

namespace fw::gtk {
namespace {

XKeymap held(std::initializer_list<int> keycodes) {
  XKeymap map{};
  for (int k : keycodes) map[static_cast<std::size_t>(k / 8)] |= static_cast<char>(1 << (k % 8));
  return map;
}

std::vector<int> down_codes(const KeyboardState& state) {
  std::vector<int> codes;
  for (std::size_t vk = 0; vk < state.size(); ++vk) {
    if (state[vk] < 0) codes.push_back(static_cast<int>(vk));
  }
  return codes;
}

struct Case {
  const char* what;
  std::initializer_list<int> keycodes;
  bool num_lock;
  std::vector<int> expected_vks;
};

TEST(TranslateKeymap, PhysicalKeysReadAsWindowsVirtualKeys) {
  const Case cases[] = {
      {"nothing held", {}, true, {}},
      {"F13 by its evdev keycode", {191}, true, {0x7C}},
      {"F20 is the last named function key", {198}, true, {0x83}},
      {"F21 to F24 keep their own codes", {199, 202}, true, {0x84, 0x87}},
      {"left Shift also sets the side-neutral Shift", {50}, true, {0x10, 0xA0}},
      {"right Shift", {62}, true, {0x10, 0xA1}},
      {"both Controls", {37, 105}, true, {0x11, 0xA2, 0xA3}},
      {"both Alts", {64, 108}, true, {0x12, 0xA4, 0xA5}},
      {"Meta keys", {133, 134}, true, {0x5B, 0x5C}},
      {"digit 7 of the main block", {16}, true, {'7'}},
      {"letters", {38, 58}, true, {'A', 'M'}},
      {"keypad 7 with Num Lock on", {79}, true, {0x67}},
      {"keypad 7 with Num Lock off is Home", {79}, false, {0x24}},
      {"keypad 5 with Num Lock off is Clear", {84}, false, {0x0C}},
      {"keypad decimal with Num Lock off is Delete", {91}, false, {0x2E}},
      {"keypad operators ignore Num Lock", {63, 82, 86, 106}, false, {0x6A, 0x6B, 0x6D, 0x6F}},
      {"keypad Enter reads as Enter", {104}, true, {0x0D}},
      {"Escape and Backspace", {9, 22}, true, {0x08, 0x1B}},
      {"punctuation keys", {20, 21, 34, 35, 47, 48, 49, 51, 59, 60, 61}, true,
       {0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xDB, 0xDC, 0xDD, 0xDE}},
      {"keypad equals", {125}, true, {0x92}},
      {"keycodes without a key are ignored", {8, 92, 255}, true, {}},
  };
  for (const Case& c : cases) {
    KeyboardState state{};
    translate_keymap(held(c.keycodes), [&] { return c.num_lock; }, state);
    EXPECT_EQ(down_codes(state), c.expected_vks) << c.what;
  }
}

// One key's code (the browser keys ask by it) is the code the key state reads it as.
TEST(VirtualKeyOf, ReadsEachKeyAsTheKeyStateDoes) {
  for (int keycode = 0; keycode < 256; ++keycode) {
    for (bool num_lock : {true, false}) {
      KeyboardState state{};
      translate_keymap(held({keycode}), [&] { return num_lock; }, state);
      const std::uint8_t vk = virtual_key_of(static_cast<unsigned>(keycode), num_lock);
      std::vector<int> codes = down_codes(state);
      std::erase_if(codes, [](int code) { return code >= 0x10 && code <= 0x12; });  // the side-neutral codes
      EXPECT_EQ(codes, vk == 0 ? std::vector<int>{} : std::vector<int>{vk}) << keycode << " num lock " << num_lock;
    }
  }
  EXPECT_EQ(virtual_key_of(90, false), 0x2D);  // keypad 0 with Num Lock off: Insert
  EXPECT_EQ(virtual_key_of(300, true), 0);
}

TEST(TranslateKeymap, HeldCodesReadWithOnlyTheTopBitSet) {
  KeyboardState state{};
  state.fill(1);  // whatever was there before is cleared
  translate_keymap(held({191}), [] { return true; }, state);
  EXPECT_EQ(static_cast<std::uint16_t>(state[0x7C]), 0x8000u);
  EXPECT_EQ(state[0x7D], 0);
}

TEST(TranslateKeymap, AsksForNumLockOnlyWhenAKeypadDigitIsHeld) {
  int asked = 0;
  auto num_lock = [&] {
    ++asked;
    return true;
  };
  KeyboardState state{};
  translate_keymap(held({191, 50, 63}), num_lock, state);
  EXPECT_EQ(asked, 0);
  translate_keymap(held({79, 80, 81}), num_lock, state);
  EXPECT_EQ(asked, 1);
}

TEST(TriggerName, KeysAsTheShortcutsFormatNamesThem) {
  const std::pair<int, std::string_view> cases[] = {
      {0x77, "F8"},          {0x83, "F20"},       {'A', "a"},         {'Z', "z"},
      {'0', "0"},            {'7', "7"},          {0x0D, "Return"},   {0x08, "BackSpace"},
      {0x20, "space"},       {0x21, "Page_Up"},   {0x67, "KP_7"},     {0x6E, "KP_Decimal"},
      {0x92, "KP_Equal"},    {0xA0, "Shift_L"},   {0xA3, "Control_R"}, {0xA5, "Alt_R"},
      {0x5B, "Super_L"},     {0xBE, "period"},    {0xDC, "backslash"}, {0xDB, "bracketleft"},
      // Codes without a key name of ours bind nothing.
      {0x10, ""},            {0x2C, ""},          {0x84, ""},         {0x04, ""},
      {0x00, ""},            {0xFF, ""},
  };
  for (const auto& [vk, name] : cases) EXPECT_EQ(trigger_name(static_cast<std::uint8_t>(vk)), name) << vk;
}

TEST(TriggerName, EveryTriggerIsAKeysymTheXServerKnows) {
  for (int vk = 0; vk < 256; ++vk) {
    const std::string name(trigger_name(static_cast<std::uint8_t>(vk)));
    if (!name.empty()) {
      EXPECT_NE(XStringToKeysym(name.c_str()), static_cast<KeySym>(NoSymbol)) << vk << " " << name;
    }
  }
}

}  // namespace
}  // namespace fw::gtk
