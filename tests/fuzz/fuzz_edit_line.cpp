// Any start text and any keys into the field editor and the pick list: the
// text never outgrows its field, ESC and Alt-R leave it as it was, and the
// screen outside the field or list is never touched.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/headless.h"
#include "screen/screen.h"

namespace {

const int kKeys[] = {K_ENTER, K_ESC, K_UP, K_DOWN, K_TAB, K_SHIFT_TAB, K_ALT_R, K_CTRL_ENTER, K_F1, K_F2,
                     K_ALT_S, K_BACKSPACE, K_DEL, K_LEFT, K_RIGHT, K_HOME, K_END, K_CTRL_LEFT, K_CTRL_RIGHT,
                     K_CTRL_END, K_CTRL_Y, K_INS, K_PGUP, K_PGDN, ' ', 'a', '1', ':'};

int KeyFrom(uint8_t b) {
  if (b < 128) return kKeys[b % (sizeof kKeys / sizeof kKeys[0])];
  return b;  // a character key
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  int maxLen = data[0] % 80;
  const char* allowed = data[1] % 3 == 0 ? "" : data[1] % 3 == 1 ? ALLOW_NUMBER : ALLOW_FILENAME;
  size_t textLen = data[2] % 100;
  size_t at = 3;
  std::string start;
  for (; at < size && start.size() < textLen; at++) start += (char)(data[at] ? data[at] : 'x');

  TermOpenHeadless(25, 80);
  ResetStuffedKeys();
  std::vector<int> keys;
  for (size_t i = at; i < size; i++) keys.push_back(KeyFrom(data[i]));
  for (int k : keys) HeadlessPushKey(k);
  HeadlessPushKey(K_ENTER);  // the editor always ends
  HeadlessPushKey(K_ENTER);  // and the "too long" box gets its key

  std::vector<char> buf(start.size() + (size_t)maxLen + 2, '\0');
  memcpy(buf.data(), start.c_str(), start.size());
  int col = data[1] % 80;  // fields may reach past the right edge
  int result = EditLine(24, col, buf.data(), maxLen, allowed);
  size_t len = strlen(buf.data());
  if (start.size() > (size_t)maxLen) {
    if (result != 0 || std::string(buf.data()) != start) abort();
  } else {
    if (len > (size_t)maxLen) abort();
    if ((result == EDIT_ESC || result == EDIT_ALT_R) && std::string(buf.data()) != start) abort();
  }
  for (int r = 0; r < 24; r++)
    if (ScreenRowText(r) != std::string(80, ' ')) abort();

  // The same keys into a pick list of items made from the input.
  TermOpenHeadless(25, 80);
  ResetStuffedKeys();
  size_t n = data[0] % 40;
  std::vector<std::string> items;
  for (size_t i = 0; i < n; i++) items.push_back(std::string((size_t)(data[2] + i) % 90, 'i'));
  for (int k : keys) HeadlessPushKey(k);
  HeadlessPushKey(K_ESC);
  int top = data[1] % 25, bottom = top + data[2] % 30, left = data[0] % 80, right = left + data[1] % 90;
  int chosen = PickList(items, top, left, bottom, right);
  if (chosen < -1 || chosen >= (int)n) abort();
  if (ScreenText().find_first_not_of(" \n") != std::string::npos) abort();
  return 0;
}
