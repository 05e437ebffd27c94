#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "framework/headless.hpp"
#include "push_to_talk/key_names.hpp"
#include "shell_app.hpp"

namespace quenlix {
namespace {

using namespace quenlix::testing;
using Names = std::vector<std::string>;

struct SnapshotCase {
  const char* what;
  std::vector<int> keys;     // virtual-key codes held
  std::vector<int> buttons;  // 0 middle, 1 first extra, 2 second extra
  Names expected;
};
void PrintTo(const SnapshotCase& c, std::ostream* out) { *out << c.what; }


class Snapshot : public ::testing::TestWithParam<SnapshotCase> {};

TEST_P(Snapshot, NamesHeldKeysInCodeOrderThenButtons) {
  fw::headless::Platform platform;
  for (int key : GetParam().keys) platform.press(key);
  for (int button : GetParam().buttons) platform.set_button(button, static_cast<std::int16_t>(0x8000));
  EXPECT_EQ(held_key_names(platform.key_state()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    KeyNames, Snapshot,
    ::testing::Values(
        SnapshotCase{"nothing held", {}, {}, {}},
        // Windows reports the side-neutral code together with the sided one.
        SnapshotCase{"left shift", {vk_shift, vk_lshift}, {}, {"LShift"}},
        SnapshotCase{"both controls", {vk_control, vk_rcontrol, vk_lcontrol}, {}, {"LControl", "RControl"}},
        SnapshotCase{"left and right buttons only", {0x01, 0x02}, {}, {}},
        SnapshotCase{"middle and second extra", {}, {0, 2}, {"Mouse3", "Mouse5"}},
        SnapshotCase{"mouse codes in the keyboard pass", {0x04, 0x05, 0x06}, {}, {}},
        SnapshotCase{"F13 to F20 named", {0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x83}, {},
                     {"F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20"}},
        SnapshotCase{"F21 to F24 unnamed", {0x84, 0x85, 0x86, 0x87}, {}, {}},
        SnapshotCase{"pause, print screen, apps, num lock, separator", {0x13, 0x2C, 0x5D, 0x90, 0x6C}, {}, {}},
        SnapshotCase{"named among unnamed", {0x13, 0x37, 0x2C, 0x67}, {}, {"Key7", "Numpad7"}},
        SnapshotCase{"keyboard before mouse", {vk_rshift, 'A'}, {1}, {"A", "RShift", "Mouse4"}}),
    [](const auto& test) {
      std::string name = test.param.what;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(KeyNames, OnlyTheDownBitCounts) {
  fw::headless::Platform platform;
  platform.set_key('A', 0x0001);  // pressed since the last query, but up now
  platform.set_key('B', static_cast<std::int16_t>(0x8001));
  EXPECT_EQ(held_key_names(platform.key_state()), Names{"B"});
}

TEST(KeyNames, TableHas107DistinctNamesInCodeOrder) {
  std::set<std::string_view> names;
  int previous = -1;
  for (const KeyName& key : keyboard_key_names) {
    EXPECT_GT(key.code, previous) << key.name;
    previous = key.code;
    names.insert(key.name);
    EXPECT_EQ(key_name(key.code), key.name);
  }
  EXPECT_EQ(names.size(), 107u);
  for (int code : {0x10, 0x11, 0x12, 0x01, 0x02, 0x04, 0x05, 0x06, 0x6C}) {
    EXPECT_TRUE(key_name(static_cast<std::uint8_t>(code)).empty()) << code;
  }
}

TEST(KeyNames, CodeOfANameIsForKeyboardNamesOnly) {
  for (const KeyName& key : keyboard_key_names) EXPECT_EQ(key_code(key.name), key.code) << key.name;
  // Mouse buttons and texts that are no key names have no virtual-key code to bind.
  for (std::string_view text : {"Mouse3", "Mouse4", "Mouse5", "f8", "Shift", "", "F8 "}) {
    EXPECT_EQ(key_code(text), std::nullopt) << text;
  }
}

TEST(KeyNames, SpellingOfTheIrregularNames) {
  const std::vector<std::pair<int, std::string_view>> irregular{
      {0x0D, "Enter"},       {0x5B, "LMeta"},     {0x5C, "RMeta"},        {0x92, "NumpadEquals"},
      {0xA4, "LAlt"},        {0xA5, "RAlt"},      {0xBE, "Dot"},          {0xC0, "Grave"},
      {0xDC, "BackSlash"},   {0xDB, "LeftBracket"}, {0xDE, "Apostrophe"}, {0x6E, "NumpadDecimal"},
      {0x30, "Key0"},        {0x5A, "Z"},         {0x70, "F1"},           {0x69, "Numpad9"},
      // Punctuation keeps its United States names on every layout.
      {0xBA, "Semicolon"},   {0xBB, "Equal"},     {0xBC, "Comma"},        {0xBD, "Minus"},
      {0xBF, "Slash"},       {0xDD, "RightBracket"}};
  for (const auto& [code, name] : irregular) EXPECT_EQ(key_name(static_cast<std::uint8_t>(code)), name);
}

}  // namespace
}  // namespace quenlix
