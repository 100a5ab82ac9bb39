// Key tables: the keys of a screen named as its help page names them, read
// into key codes.
#include <cctype>
#include <cstring>
#include <string>

#include "screen/screen.h"

namespace {

struct NamedKey {
  const char* name;
  int code;
};

const NamedKey kNamedKeys[] = {
    {"Enter", K_ENTER},         {"Right", K_RIGHT},       {"Left", K_LEFT},
    {"Up", K_UP},               {"Down", K_DOWN},         {"PgUp", K_PGUP},
    {"PgDn", K_PGDN},           {"Home", K_HOME},         {"End", K_END},
    {"Ins", K_INS},             {"Del", K_DEL},           {"Backspace", K_BACKSPACE},
    {"ESC", K_ESC},             {"Esc", K_ESC},           {"Space", ' '},
    {"Tab", K_TAB},             {"Shift-Tab", K_SHIFT_TAB}, {"F1", K_F1},
    {"F2", K_F2},               {"F10", K_F10},           {"Ctrl-Enter", K_CTRL_ENTER},
    {"Ctrl-Left", K_CTRL_LEFT}, {"Ctrl-Right", K_CTRL_RIGHT}, {"Ctrl-Home", K_CTRL_HOME},
    {"Ctrl-End", K_CTRL_END},   {"Ctrl-PgUp", K_CTRL_PGUP}, {"Ctrl-PgDn", K_CTRL_PGDN},
    {"Grey +", K_GREY_PLUS},    {"Grey -", K_GREY_MINUS}, {"Alt-=", K_ALT_EQUALS},
    {"Alt-minus", K_ALT_MINUS},
};

// Alt and a letter give the scan code of the letter's place on the keyboard.
const NamedKey kAltLetters[] = {
    {"A", K_ALT_A}, {"B", K_ALT_B}, {"C", K_ALT_C}, {"D", K_ALT_D}, {"E", K_ALT_E}, {"F", K_ALT_F}, {"G", K_ALT_G},
    {"H", K_ALT_H}, {"I", K_ALT_I}, {"J", K_ALT_J}, {"K", K_ALT_K}, {"L", K_ALT_L}, {"M", K_ALT_M},
    {"N", K_ALT_N}, {"O", K_ALT_O}, {"P", K_ALT_P}, {"Q", K_ALT_Q}, {"R", K_ALT_R}, {"S", K_ALT_S},
    {"T", K_ALT_T}, {"U", K_ALT_U}, {"V", K_ALT_V}, {"W", K_ALT_W}, {"X", K_ALT_X},
};

bool AddName(const std::string& name, std::vector<int>* codes) {
  for (const NamedKey& k : kNamedKeys)
    if (name == k.name) {
      codes->push_back(k.code);
      return true;
    }
  if (name.size() == 5 && name.compare(0, 4, "Alt-") == 0) {
    for (const NamedKey& k : kAltLetters)
      if (name[4] == k.name[0]) {
        codes->push_back(k.code);
        return true;
      }
    return false;
  }
  if (name.size() == 6 && name.compare(0, 5, "Ctrl-") == 0 && name[5] >= 'A' && name[5] <= 'Z') {
    codes->push_back(name[5] - 'A' + 1);
    return true;
  }
  // "1-9", "a-z": every character of the range.
  if (name.size() == 3 && name[1] == '-' && name[0] < name[2] && isalnum((unsigned char)name[0])) {
    for (int c = (unsigned char)name[0]; c <= (unsigned char)name[2]; ++c) codes->push_back(c);
    return true;
  }
  if (name.size() != 1 || !isgraph((unsigned char)name[0])) return false;
  // A capital letter is the letter key whatever the shift; a small one is
  // that character alone.
  codes->push_back((unsigned char)name[0]);
  if (isupper((unsigned char)name[0])) codes->push_back(tolower((unsigned char)name[0]));
  return true;
}

}  // namespace

bool KeyCodes(const char* names, std::vector<int>* codes) {
  if (!names) return true;
  std::string text = names;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == ',') {
      ++i;
      continue;
    }
    size_t end = i;
    // "Grey +" is one key; else a name ends at a blank, a comma or a slash
    // that is not the key itself ("+/-": plus, minus).
    if (text.compare(i, 5, "Grey ") == 0) {
      end = i + 6;
    } else {
      while (end < text.size() && text[end] != ' ' && text[end] != ',' && (text[end] != '/' || end == i)) ++end;
    }
    if (!AddName(text.substr(i, end - i), codes)) return false;
    i = end < text.size() && text[end] == '/' ? end + 1 : end;
  }
  return true;
}

bool KeyNamed(const char* names, int key) {
  std::vector<int> codes;
  KeyCodes(names, &codes);
  for (int c : codes)
    if (c == key) return true;
  return false;
}
