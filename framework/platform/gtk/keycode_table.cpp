#include "keycode_table.hpp"

#include <cstddef>
#include <optional>

namespace fw::gtk {
namespace {

// One physical key: the virtual-key code it reads as, the code with Num Lock off where it
// differs (keypad digits and decimal point), and the side-neutral modifier code it also sets.
struct KeyMapping {
  std::uint8_t keycode;
  std::uint8_t vk;
  std::uint8_t vk_num_lock_off = 0;
  std::uint8_t side_neutral = 0;
};

constexpr KeyMapping key_mappings[] = {
    {9, 0x1B},                                  // Escape
    {10, '1'}, {11, '2'}, {12, '3'}, {13, '4'}, {14, '5'},
    {15, '6'}, {16, '7'}, {17, '8'}, {18, '9'}, {19, '0'},
    {20, 0xBD},                                 // minus
    {21, 0xBB},                                 // equal
    {22, 0x08},                                 // Backspace
    {23, 0x09},                                 // Tab
    {24, 'Q'}, {25, 'W'}, {26, 'E'}, {27, 'R'}, {28, 'T'},
    {29, 'Y'}, {30, 'U'}, {31, 'I'}, {32, 'O'}, {33, 'P'},
    {34, 0xDB},                                 // left bracket
    {35, 0xDD},                                 // right bracket
    {36, 0x0D},                                 // Enter
    {37, 0xA2, 0, 0x11},                        // left Control
    {38, 'A'}, {39, 'S'}, {40, 'D'}, {41, 'F'}, {42, 'G'},
    {43, 'H'}, {44, 'J'}, {45, 'K'}, {46, 'L'},
    {47, 0xBA},                                 // semicolon
    {48, 0xDE},                                 // apostrophe
    {49, 0xC0},                                 // grave
    {50, 0xA0, 0, 0x10},                        // left Shift
    {51, 0xDC},                                 // backslash
    {52, 'Z'}, {53, 'X'}, {54, 'C'}, {55, 'V'}, {56, 'B'}, {57, 'N'}, {58, 'M'},
    {59, 0xBC},                                 // comma
    {60, 0xBE},                                 // full stop
    {61, 0xBF},                                 // slash
    {62, 0xA1, 0, 0x10},                        // right Shift
    {63, 0x6A},                                 // keypad multiply
    {64, 0xA4, 0, 0x12},                        // left Alt
    {65, 0x20},                                 // Space
    {66, 0x14},                                 // Caps Lock
    {67, 0x70}, {68, 0x71}, {69, 0x72}, {70, 0x73}, {71, 0x74},  // F1 to F5
    {72, 0x75}, {73, 0x76}, {74, 0x77}, {75, 0x78}, {76, 0x79},  // F6 to F10
    {77, 0x90},                                 // Num Lock
    {78, 0x91},                                 // Scroll Lock
    {79, 0x67, 0x24},                           // keypad 7 / Home
    {80, 0x68, 0x26},                           // keypad 8 / Up
    {81, 0x69, 0x21},                           // keypad 9 / Page Up
    {82, 0x6D},                                 // keypad minus
    {83, 0x64, 0x25},                           // keypad 4 / Left
    {84, 0x65, 0x0C},                           // keypad 5 / Clear
    {85, 0x66, 0x27},                           // keypad 6 / Right
    {86, 0x6B},                                 // keypad plus
    {87, 0x61, 0x23},                           // keypad 1 / End
    {88, 0x62, 0x28},                           // keypad 2 / Down
    {89, 0x63, 0x22},                           // keypad 3 / Page Down
    {90, 0x60, 0x2D},                           // keypad 0 / Insert
    {91, 0x6E, 0x2E},                           // keypad decimal / Delete
    {94, 0xE2},                                 // the extra key of 102-key keyboards
    {95, 0x7A}, {96, 0x7B},                     // F11, F12
    {104, 0x0D},                                // keypad Enter reads as Enter
    {105, 0xA3, 0, 0x11},                       // right Control
    {106, 0x6F},                                // keypad divide
    {107, 0x2C},                                // Print Screen
    {108, 0xA5, 0, 0x12},                       // right Alt
    {110, 0x24}, {111, 0x26}, {112, 0x21},      // Home, Up, Page Up
    {113, 0x25}, {114, 0x27},                   // Left, Right
    {115, 0x23}, {116, 0x28}, {117, 0x22},      // End, Down, Page Down
    {118, 0x2D}, {119, 0x2E},                   // Insert, Delete
    {121, 0xAD}, {122, 0xAE}, {123, 0xAF},      // volume mute, down, up
    {125, 0x92},                                // keypad equals
    {127, 0x13},                                // Pause
    {129, 0x6C},                                // keypad separator
    {133, 0x5B}, {134, 0x5C},                   // left and right Meta
    {135, 0x5D},                                // application (menu) key
    {148, 0xB7},                                // calculator
    {163, 0xB4},                                // mail
    {164, 0xAB},                                // browser favourites
    {166, 0xA6}, {167, 0xA7},                   // browser back, forward
    {171, 0xB0}, {172, 0xB3}, {173, 0xB1}, {174, 0xB2},  // next, play/pause, previous, stop
    {180, 0xAC}, {181, 0xA8},                   // browser home, refresh
    {191, 0x7C}, {192, 0x7D}, {193, 0x7E}, {194, 0x7F},  // F13 to F16
    {195, 0x80}, {196, 0x81}, {197, 0x82}, {198, 0x83},  // F17 to F20
    {199, 0x84}, {200, 0x85}, {201, 0x86}, {202, 0x87},  // F21 to F24
    {225, 0xAA},                                // browser search
    {234, 0xB5},                                // media select
};

std::uint8_t read_as(const KeyMapping& key, bool num_lock_on) {
  return key.vk_num_lock_off != 0 && !num_lock_on ? key.vk_num_lock_off : key.vk;
}

// Every named key (the shell's key names) with its keysym name. Letters and digits follow a
// rule (trigger_name).
struct TriggerName {
  std::uint8_t vk;
  std::string_view keysym;
};

constexpr TriggerName trigger_names[] = {
    {0x08, "BackSpace"},   {0x09, "Tab"},         {0x0D, "Return"},      {0x14, "Caps_Lock"},
    {0x1B, "Escape"},      {0x20, "space"},       {0x21, "Page_Up"},     {0x22, "Page_Down"},
    {0x23, "End"},         {0x24, "Home"},        {0x25, "Left"},        {0x26, "Up"},
    {0x27, "Right"},       {0x28, "Down"},        {0x2D, "Insert"},      {0x2E, "Delete"},
    {0x5B, "Super_L"},     {0x5C, "Super_R"},     {0x60, "KP_0"},        {0x61, "KP_1"},
    {0x62, "KP_2"},        {0x63, "KP_3"},        {0x64, "KP_4"},        {0x65, "KP_5"},
    {0x66, "KP_6"},        {0x67, "KP_7"},        {0x68, "KP_8"},        {0x69, "KP_9"},
    {0x6A, "KP_Multiply"}, {0x6B, "KP_Add"},      {0x6D, "KP_Subtract"}, {0x6E, "KP_Decimal"},
    {0x6F, "KP_Divide"},   {0x70, "F1"},          {0x71, "F2"},          {0x72, "F3"},
    {0x73, "F4"},          {0x74, "F5"},          {0x75, "F6"},          {0x76, "F7"},
    {0x77, "F8"},          {0x78, "F9"},          {0x79, "F10"},         {0x7A, "F11"},
    {0x7B, "F12"},         {0x7C, "F13"},         {0x7D, "F14"},         {0x7E, "F15"},
    {0x7F, "F16"},         {0x80, "F17"},         {0x81, "F18"},         {0x82, "F19"},
    {0x83, "F20"},         {0x92, "KP_Equal"},    {0xA0, "Shift_L"},     {0xA1, "Shift_R"},
    {0xA2, "Control_L"},   {0xA3, "Control_R"},   {0xA4, "Alt_L"},       {0xA5, "Alt_R"},
    {0xBA, "semicolon"},   {0xBB, "equal"},       {0xBC, "comma"},       {0xBD, "minus"},
    {0xBE, "period"},      {0xBF, "slash"},       {0xC0, "grave"},       {0xDB, "bracketleft"},
    {0xDC, "backslash"},   {0xDD, "bracketright"}, {0xDE, "apostrophe"},
};

constexpr std::string_view digits = "0123456789";
constexpr std::string_view lower_letters = "abcdefghijklmnopqrstuvwxyz";

}  // namespace

std::string_view trigger_name(std::uint8_t virtual_key) {
  // The main block's digits and the letters are keysyms of one character, the letters lower
  // case: "A" would be the shifted letter.
  if (virtual_key >= '0' && virtual_key <= '9') return digits.substr(virtual_key - '0', 1);
  if (virtual_key >= 'A' && virtual_key <= 'Z') return lower_letters.substr(virtual_key - 'A', 1);
  for (const TriggerName& key : trigger_names) {
    if (key.vk == virtual_key) return key.keysym;
  }
  return {};
}

void translate_keymap(const XKeymap& keymap, const std::function<bool()>& num_lock_on,
                      KeyboardState& out) {
  out.fill(0);
  std::optional<bool> num_lock;
  for (const KeyMapping& key : key_mappings) {
    const auto byte = static_cast<unsigned char>(keymap[key.keycode / 8u]);
    if ((byte & (1u << (key.keycode % 8u))) == 0) continue;
    if (key.vk_num_lock_off != 0 && !num_lock) num_lock = num_lock_on();
    out[read_as(key, num_lock.value_or(true))] = key_down;
    if (key.side_neutral != 0) out[key.side_neutral] = key_down;
  }
}

std::uint8_t virtual_key_of(unsigned keycode, bool num_lock_on) {
  for (const KeyMapping& key : key_mappings) {
    if (key.keycode == keycode) return read_as(key, num_lock_on);
  }
  return 0;
}

}  // namespace fw::gtk
