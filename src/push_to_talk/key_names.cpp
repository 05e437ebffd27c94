#include "push_to_talk/key_names.hpp"

namespace quenlix {
namespace {

constexpr std::array<std::string_view, 256> name_by_code = [] {
  std::array<std::string_view, 256> table{};
  for (const KeyName& key : keyboard_key_names) table[key.code] = key.name;
  return table;
}();

// GetAsyncKeyState sets the most significant bit while the key is down; the low bit
// ("pressed since the last query") means nothing here.
constexpr bool is_down(std::int16_t state) { return state < 0; }

}  // namespace

std::string_view key_name(std::uint8_t code) { return name_by_code[code]; }

std::optional<std::uint8_t> key_code(std::string_view name) {
  for (const KeyName& key : keyboard_key_names) {
    if (key.name == name) return key.code;
  }
  return std::nullopt;
}

std::vector<std::string> held_key_names(fw::KeyStateReader& reader) {
  fw::KeyboardState keyboard{};
  reader.read_keyboard(keyboard);

  std::vector<std::string> held;
  for (std::size_t code = 0; code < keyboard.size(); ++code) {
    if (is_down(keyboard[code]) && !name_by_code[code].empty()) held.emplace_back(name_by_code[code]);
  }

  fw::ButtonState buttons{};
  static_assert(mouse_button_names.size() == buttons.size(), "a name for every button read");
  reader.read_buttons(buttons);
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (is_down(buttons[i])) held.emplace_back(mouse_button_names[i]);
  }
  return held;
}

}  // namespace quenlix
