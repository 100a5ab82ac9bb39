// Turns the bytes a terminal sends into the PC key codes the program uses.
// Covers the CSI and SS3 forms of xterm, tmux/screen, rxvt and the Linux
// console; xterm modifier parameters give the Ctrl keys; ESC + key is Alt.
#include <cstring>

#include "platform/charset.h"
#include "platform/keys.h"
#include "platform/platform_internal.h"

namespace {

constexpr int kExt = 0x100;
bool linuxConsoleKeys = false;

// PC scan codes of the letter keys, by keyboard position.
int AltLetter(int c) {
  static const char* const rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const int firstScan[] = {0x10, 0x1E, 0x2C};
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  for (int r = 0; r < 3; r++) {
    const char* p = strchr(rows[r], c);
    if (c && p) return kExt + firstScan[r] + (int)(p - rows[r]);
  }
  return -1;
}

int AltKey(int c) {
  if (c >= '1' && c <= '9') return kExt + 0x78 + (c - '1');
  if (c == '0') return kExt + 0x81;
  if (c == '-') return kExt + 0x82;
  if (c == '=') return kExt + 0x83;
  if (c == 127 || c == 8) return kExt + 0x0E;  // Alt-Backspace
  if (c == 13) return kExt + 0x1C;             // Alt-Enter
  if (c == 9) return kExt + 0xA5;              // Alt-Tab
  return AltLetter(c);
}

// PC codes of a navigation key, plain and with Ctrl.
struct NavKey {
  int plain, ctrl;
};
constexpr NavKey kUp{0x148, 0x18D}, kDown{0x150, 0x191}, kRight{0x14D, 0x174}, kLeft{0x14B, 0x173},
    kHome{0x147, 0x177}, kEnd{0x14F, 0x175}, kIns{0x152, 0x192}, kDel{0x153, 0x193},
    kPgUp{0x149, 0x184}, kPgDn{0x151, 0x176};

int Pick(NavKey k, bool ctrl) { return ctrl ? k.ctrl : k.plain; }

// F1-F10 and F11/F12 (PC codes 0x85/0x86), plain and with Ctrl.
int FunctionKey(int n, bool ctrl) {
  if (n >= 1 && n <= 10) return (ctrl ? 0x15E : 0x13B) + n - 1;
  if (n == 11 || n == 12) return (ctrl ? 0x189 : 0x185) + n - 11;
  return -1;
}

// Final letters shared by CSI and SS3: arrows, Home/End, F1-F4.
int LetterKey(int final, bool ctrl) {
  switch (final) {
    case 'A': return Pick(kUp, ctrl);
    case 'B': return Pick(kDown, ctrl);
    case 'C': return Pick(kRight, ctrl);
    case 'D': return Pick(kLeft, ctrl);
    case 'H': return Pick(kHome, ctrl);
    case 'F': return Pick(kEnd, ctrl);
    case 'P': return FunctionKey(1, ctrl);
    case 'Q': return FunctionKey(2, ctrl);
    case 'R': return FunctionKey(3, ctrl);
    case 'S': return FunctionKey(4, ctrl);
    default: return -1;
  }
}

// ESC [ number ~ (VT220 style, used by xterm, tmux, screen, the console).
int TildeKey(int n, bool ctrl) {
  switch (n) {
    case 1: case 7: return Pick(kHome, ctrl);
    case 2: return Pick(kIns, ctrl);
    case 3: return Pick(kDel, ctrl);
    case 4: case 8: return Pick(kEnd, ctrl);
    case 5: return Pick(kPgUp, ctrl);
    case 6: return Pick(kPgDn, ctrl);
    case 11: case 12: case 13: case 14: case 15: return FunctionKey(n - 10, ctrl);
    case 17: case 18: case 19: case 20: case 21: return FunctionKey(n - 11, ctrl);
    case 23: case 24: return FunctionKey(n - 12, ctrl);
    default: return -1;
  }
}

// xterm modifier parameter: 1 + (shift 1, alt 2, ctrl 4, meta 8).
bool HasCtrl(int modifier) { return modifier >= 2 && ((modifier - 1) & 4); }

// Result of looking at a sequence: a key, "need more", or "swallowed".
constexpr int kNeedMore = -1;
constexpr int kSwallow = -2;

int Finish(std::string& bytes, size_t used, int key) {
  bytes.erase(0, used);
  return key < 0 ? kSwallow : key;
}

// bytes[0] is ESC, bytes[1] is '['.
int DecodeCsi(std::string& bytes, bool escTimedOut) {
  size_t i = 2;
  // Linux console F1-F5: ESC [ [ A .. E.
  if (i < bytes.size() && bytes[i] == '[') {
    if (i + 1 >= bytes.size()) return escTimedOut ? Finish(bytes, bytes.size(), -1) : kNeedMore;
    int c = (unsigned char)bytes[i + 1];
    return Finish(bytes, i + 2, c >= 'A' && c <= 'E' ? FunctionKey(c - 'A' + 1, false) : -1);
  }
  int params[4] = {0, 0, 0, 0};
  int count = 0;
  bool private_ = false;
  for (; i < bytes.size(); i++) {
    unsigned char c = (unsigned char)bytes[i];
    if (c >= '0' && c <= '9') {
      if (count == 0) count = 1;
      if (count <= 4 && params[count - 1] < 10000) params[count - 1] = params[count - 1] * 10 + (c - '0');
    } else if (c == ';') {
      if (count == 0) count = 1;
      count++;
    } else if (c >= 0x3C && c <= 0x3F) {
      private_ = true;
    } else if (c >= 0x20 && c <= 0x2F) {
      private_ = true;  // intermediate bytes: nothing we know
    } else if (c >= 0x40 && c <= 0x7E) {
      int key = -1;
      int modifier = count >= 2 ? params[1] : 0;
      bool ctrl = HasCtrl(modifier);
      if (private_) {
        key = -1;
      } else if (c == '~') {
        key = TildeKey(params[0], ctrl);
      } else if (c == '^') {
        key = TildeKey(params[0], true);  // rxvt: Ctrl
      } else if (c == '$' || c == '@') {
        key = TildeKey(params[0], false);  // rxvt: Shift, Ctrl-Shift
      } else if (c == 'Z') {
        key = 0x10F;
      } else if (c == 'a' || c == 'b' || c == 'c' || c == 'd') {
        key = LetterKey(c - 'a' + 'A', false);  // rxvt Shift-arrows
      } else {
        key = LetterKey(c, ctrl);
      }
      return Finish(bytes, i + 1, key);
    } else {
      // A byte that cannot be part of a CSI sequence ends it; it is kept.
      return Finish(bytes, i, -1);
    }
  }
  return escTimedOut ? Finish(bytes, bytes.size(), -1) : kNeedMore;
}

// bytes[0] is ESC, bytes[1] is 'O'.
int DecodeSs3(std::string& bytes, bool escTimedOut) {
  size_t i = 2;
  int modifier = 0;
  while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && i < 6) {
    modifier = modifier * 10 + (bytes[i] - '0');
    i++;
  }
  if (i >= bytes.size()) {
    // ESC O alone, no further byte: that was Alt-O.
    if (!escTimedOut) return kNeedMore;
    return Finish(bytes, bytes.size(), i == 2 ? AltKey('O') : -1);
  }
  int c = (unsigned char)bytes[i];
  bool ctrl = HasCtrl(modifier);
  int key = -1;
  if (linuxConsoleKeys && i == 2) {
    switch (c) {
      case 'l': return Finish(bytes, i + 1, 0x14E);
      case 'S': return Finish(bytes, i + 1, 0x14A);
      case 'R': return Finish(bytes, i + 1, '*');
      case 'Q': return Finish(bytes, i + 1, '/');
      default: break;
    }
  }
  switch (c) {
    case 'k': key = 0x14E; break;  // keypad +
    case 'm': key = 0x14A; break;  // keypad -
    case 'M': key = 13; break;     // keypad Enter
    case 'j': key = '*'; break;
    case 'o': key = '/'; break;
    case 'l': key = ','; break;
    case 'n': key = '.'; break;
    case 'a': key = kUp.ctrl; break;  // rxvt Ctrl-arrows
    case 'b': key = kDown.ctrl; break;
    case 'c': key = kRight.ctrl; break;
    case 'd': key = kLeft.ctrl; break;
    default:
      if (c >= 'p' && c <= 'y') key = '0' + (c - 'p');  // keypad digits
      else key = LetterKey(c, ctrl);
  }
  return Finish(bytes, i + 1, key);
}

// A typed character: UTF-8 from a UTF-8 terminal (and under a plain ASCII
// locale, where no 8-bit byte is the locale's own), else one byte of the
// locale's 8-bit charset. It becomes its local code-page byte; one the local
// code page lacks is refused.
int DecodeCharacter(std::string& bytes, size_t start, bool escTimedOut, bool* refused) {
  unsigned char lead = (unsigned char)bytes[start];
  uint32_t cp;
  size_t len = 1;
  if (TerminalIsEightBit()) {
    cp = TerminalByteToUnicode(lead);
  } else {
    size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
    if (start + need > bytes.size()) {
      // Wait for the rest of a sequence that is well-formed so far.
      bool partial = need > 1;
      for (size_t k = start + 1; k < bytes.size(); k++)
        if (((unsigned char)bytes[k] & 0xC0) != 0x80) partial = false;
      if (partial) return escTimedOut ? Finish(bytes, bytes.size(), -1) : kNeedMore;
    }
    cp = DecodeUtf8At(std::string_view(bytes).substr(start), 0, &len);
  }
  int byte = cp == 0xFFFFFFFF ? -1 : UnicodeToLocal(cp);
  // Typed pictures of control codes must not turn into control keys.
  if (byte < 0x80) {
    byte = -1;
    *refused = true;
  }
  return Finish(bytes, start + len, byte);
}

int refusedKeys = 0;

int DecodeOne(std::string& bytes, bool escTimedOut) {
  unsigned char b = (unsigned char)bytes[0];
  if (b != 0x1B) {
    if (b == 127 || b == 8) return Finish(bytes, 1, 8);
    if (b == 0) return Finish(bytes, 1, -1);
    if (b < 0x80) return Finish(bytes, 1, b);
    bool refused = false;
    int key = DecodeCharacter(bytes, 0, escTimedOut, &refused);
    if (refused) refusedKeys++;
    return key;
  }
  if (bytes.size() == 1) return escTimedOut ? Finish(bytes, 1, 27) : kNeedMore;
  unsigned char next = (unsigned char)bytes[1];
  if (next == '[') return DecodeCsi(bytes, escTimedOut);
  if (next == 'O') return DecodeSs3(bytes, escTimedOut);
  // ESC ESC: the first is the Esc key; the second starts what follows.
  if (next == 0x1B) return Finish(bytes, 1, 27);
  if (next >= 0x80) {
    // Alt with a non-ASCII character: no PC code; drop the character whole.
    std::string rest = bytes.substr(1);
    bool refused = false;
    int r = DecodeCharacter(rest, 0, escTimedOut, &refused);
    if (r == kNeedMore) return kNeedMore;
    bytes.erase(0, bytes.size() - rest.size());
    return kSwallow;
  }
  return Finish(bytes, 2, AltKey(next));
}

}  // namespace

void SetLinuxConsoleKeys(bool on) { linuxConsoleKeys = on; }

int TakeRefusedKeys() {
  int n = refusedKeys;
  refusedKeys = 0;
  return n;
}

int DecodeKey(std::string& bytes, bool escTimedOut) {
  // Swallowed sequences are skipped here, so a caller sees either a key or
  // "nothing yet".
  while (!bytes.empty()) {
    int key = DecodeOne(bytes, escTimedOut);
    if (key == kNeedMore) return -1;
    if (key != kSwallow) return key;
  }
  return -1;
}
