// The decoder against the byte sequences real terminals send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/screen.h"

namespace {

// A key of -1 means that the bytes must be consumed without producing a key.
struct Case {
  const char* terminal;
  std::string bytes;
  int key;
};

// Decodes everything, as the terminal would after the ESC delay passed.
std::vector<int> DecodeAll(std::string bytes) {
  std::vector<int> keys;
  for (;;) {
    // The first call treats the bytes as possibly unfinished; only when it yields nothing is the
    // decoder told that the wait is over. Asking with true at once would hide sequences that are
    // complete without a timeout. Each call removes the bytes it used from the local copy, which
    // is what moves the loop forward.
    int key = DecodeKey(bytes, false);
    if (key < 0) key = DecodeKey(bytes, true);
    if (key < 0) break;
    keys.push_back(key);
  }
  // The loop also ends when the decoder yields no key but leaves bytes behind, so an empty buffer
  // has to be checked separately.
  EXPECT_TRUE(bytes.empty()) << "left over: " << bytes.size() << " bytes";
  return keys;
}

// Kept as a separate string because a hex escape takes in every hex digit after it: "\x1ba" would
// be one escape, not ESC and the letter a.
const std::string E = "\x1b";

// In xterm's sequences the number after the semicolon is 1 plus the modifier bits, Shift 1, Alt 2
// and Ctrl 4. So 5 is Ctrl, 6 is Ctrl with Shift, and 2 is Shift alone, which the cursor keys
// ignore.
TEST(KeyDecoder, SequencesOfTheThreeTerminalFamilies) {
  const Case cases[] = {
      // xterm, normal and application cursor mode
      {"xterm", E + "[A", K_UP},
      {"xterm", E + "[B", K_DOWN},
      {"xterm", E + "[C", K_RIGHT},
      {"xterm", E + "[D", K_LEFT},
      {"xterm", E + "OA", K_UP},
      {"xterm", E + "OD", K_LEFT},
      {"xterm", E + "[H", K_HOME},
      {"xterm", E + "[F", K_END},
      {"xterm", E + "OH", K_HOME},
      {"xterm", E + "OF", K_END},
      {"xterm", E + "[2~", K_INS},
      {"xterm", E + "[3~", K_DEL},
      {"xterm", E + "[5~", K_PGUP},
      {"xterm", E + "[6~", K_PGDN},
      {"xterm", E + "OP", K_F1},
      {"xterm", E + "OQ", K_F2},
      {"xterm", E + "OR", 0x13D},
      {"xterm", E + "OS", 0x13E},
      {"xterm", E + "[15~", 0x13F},
      {"xterm", E + "[17~", 0x140},
      {"xterm", E + "[21~", K_F10},
      {"xterm", E + "[1;5D", K_CTRL_LEFT},
      {"xterm", E + "[1;5C", K_CTRL_RIGHT},
      {"xterm", E + "[1;5H", K_CTRL_HOME},
      {"xterm", E + "[1;5F", K_CTRL_END},
      {"xterm", E + "[5;5~", K_CTRL_PGUP},
      {"xterm", E + "[6;5~", K_CTRL_PGDN},
      {"xterm", E + "[1;2A", K_UP},      // Shift-Up: plain Up
      {"xterm", E + "[1;6D", K_CTRL_LEFT},  // Ctrl-Shift-Left
      {"xterm", E + "[Z", K_SHIFT_TAB},
      {"xterm", E + "Ok", K_GREY_PLUS},
      {"xterm", E + "Om", K_GREY_MINUS},
      {"xterm", E + "OM", K_ENTER},
      {"xterm", E + "Oq", '1'},
      // tmux and screen (TERM=screen / tmux-256color)
      {"tmux", E + "[1~", K_HOME},
      {"tmux", E + "[4~", K_END},
      {"tmux", E + "[11~", K_F1},
      {"tmux", E + "[12~", K_F2},
      {"tmux", E + "[20~", 0x143},
      {"tmux", E + "OA", K_UP},
      {"tmux", E + "[1;5D", K_CTRL_LEFT},
      // Linux console
      {"linux", E + "[[A", K_F1},
      {"linux", E + "[[B", K_F2},
      {"linux", E + "[[E", 0x13F},
      {"linux", E + "[1~", K_HOME},
      {"linux", E + "[4~", K_END},
      {"linux", E + "[G", -1},  // keypad 5: nothing
      // rxvt
      {"rxvt", E + "[7~", K_HOME},
      {"rxvt", E + "[8~", K_END},
      {"rxvt", E + "Od", K_CTRL_LEFT},
      {"rxvt", E + "Oc", K_CTRL_RIGHT},
      {"rxvt", E + "[7^", K_CTRL_HOME},
      {"rxvt", E + "[8^", K_CTRL_END},
      {"rxvt", E + "[5^", K_CTRL_PGUP},
      // Alt = ESC + key, by PC keyboard position
      {"alt", E + "q", K_ALT_Q},
      {"alt", E + "p", K_ALT_P},
      {"alt", E + "a", K_ALT_A},
      {"alt", E + "l", K_ALT_L},
      {"alt", E + "z", 0x12C},
      {"alt", E + "m", K_ALT_M},
      {"alt", E + "S", K_ALT_S},
      {"alt", E + "x", K_ALT_X},
      {"alt", E + "1", 0x178},
      {"alt", E + "9", 0x180},
      {"alt", E + "0", 0x181},
      {"alt", E + "-", K_ALT_MINUS},
      {"alt", E + "=", K_ALT_EQUALS},
      // plain bytes
      {"any", "\x7f", K_BACKSPACE},
      {"any", "\x08", K_BACKSPACE},
      {"any", "\r", K_ENTER},
      {"any", "\n", K_CTRL_ENTER},
      {"any", "\t", K_TAB},
      {"any", "\x19", K_CTRL_Y},
      {"any", "a", 'a'},
      {"any", "\xc3\xa9", 0x82},      // e acute
      {"any", "\xe2\x96\x91", 0xB0},  // light shade
      {"any", "\xe2\x82\xac", -1},    // euro sign: no byte
      {"any", "\xe2\x98\xba", -1},    // a typed smiley is not Ctrl-A
      {"any", "\xff", -1},            // not UTF-8
      {"any", E, K_ESC},
  };
  for (const Case& c : cases) {
    std::vector<int> keys = DecodeAll(c.bytes);
    std::vector<int> want;
    if (c.key >= 0) want.push_back(c.key);
    EXPECT_EQ(keys, want) << c.terminal << " sequence ESC-escaped: "
                          << (c.bytes[0] == 0x1b ? "ESC" + c.bytes.substr(1) : c.bytes);
  }
}

// In this mode some ESC O sequences change meaning: ESC O S is the keypad minus here but F4
// elsewhere. F4 still arrives, as ESC [ [ D.
TEST(KeyDecoder, LinuxConsoleKeypad) {
  const Case cases[] = {
      {"linux", E + "Ol", K_GREY_PLUS}, {"linux", E + "OS", K_GREY_MINUS}, {"linux", E + "OR", '*'},
      {"linux", E + "OQ", '/'},         {"linux", E + "OM", K_ENTER},      {"linux", E + "Op", '0'},
      {"linux", E + "OA", K_UP},        {"linux", E + "[[D", 0x13E},       {"linux", E + "[2~", K_INS},
  };
  SetLinuxConsoleKeys(true);
  for (const Case& c : cases) EXPECT_EQ(DecodeAll(c.bytes), std::vector<int>{c.key}) << c.bytes.substr(1);
  // The switch outlives the test, so it must be turned off again or later tests would decode these
  // sequences differently.
  SetLinuxConsoleKeys(false);
  EXPECT_EQ(DecodeAll(E + "OS"), std::vector<int>{0x13E});  // F4 elsewhere
  EXPECT_EQ(DecodeAll(E + "Ol"), std::vector<int>{','});
}

TEST(KeyDecoder, WaitsForTheRestOfASequence) {
  const std::string partial[] = {E, E + "[", E + "[1;5", E + "O", E + "[[", "\xe2\x96"};
  for (const std::string& p : partial) {
    std::string bytes = p;
    // The result -1 alone does not say whether to wait or whether input was dropped; an unchanged
    // buffer is what marks an unfinished sequence.
    EXPECT_EQ(DecodeKey(bytes, false), -1);
    EXPECT_EQ(bytes, p) << "consumed part of an unfinished sequence";
  }
  std::string bytes = E + "[1;5";
  ASSERT_EQ(DecodeKey(bytes, false), -1);
  // The caller adds new bytes to the same buffer and asks again, so the decoder needs nothing but
  // the buffer to pick up where it stopped.
  bytes += "D";
  EXPECT_EQ(DecodeKey(bytes, false), K_CTRL_LEFT);
  EXPECT_TRUE(bytes.empty());
}

TEST(KeyDecoder, TimedOutEscAloneIsTheEscKeyAndEscOIsAltO) {
  std::string bytes = E;
  EXPECT_EQ(DecodeKey(bytes, true), K_ESC);
  // ESC O is both Alt-O and the start of sequences such as ESC O A, so only the timeout can settle
  // which one was meant.
  bytes = E + "O";
  EXPECT_EQ(DecodeKey(bytes, true), K_ALT_O);
  // An unfinished CSI that timed out is dropped, never typed as text.
  bytes = E + "[1;";
  EXPECT_EQ(DecodeKey(bytes, true), -1);
  EXPECT_TRUE(bytes.empty());
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
  EXPECT_EQ(DecodeAll(E + "[200~x"), std::vector<int>{'x'});  // bracketed paste start
  // Parameters are skipped up to the final byte, here c, so the y after it is an ordinary key.
  EXPECT_EQ(DecodeAll(E + "[?1;2c" + "y"), std::vector<int>{'y'});
  EXPECT_EQ(DecodeAll(E + "[I" + E + "[O"), std::vector<int>{});  // focus events
  EXPECT_EQ(DecodeAll(E + "[99~"), std::vector<int>{});
  EXPECT_EQ(DecodeAll(E + "O~"), std::vector<int>{});
  // The letter's two bytes go together with the ESC; dropping only the ESC would type the letter
  // as if Alt had not been held.
  EXPECT_EQ(DecodeAll(E + "\xc3\xa9" + "z"), std::vector<int>{'z'});  // Alt + a non-ASCII letter
  // A parameter far too large for an int must still be swallowed through its closing tilde,
  // leaving only the q.
  EXPECT_EQ(DecodeAll(E + "[" + std::string(100, '1') + "~q"), std::vector<int>{'q'});
}

TEST(KeyDecoder, SeveralKeysInOneRead) {
  std::vector<int> want = {K_UP, 'a', K_ESC, K_DOWN, K_ALT_X, 0x84, K_ENTER};
  // Splits into ESC [ A, a, ESC, ESC O B, ESC x, C3 A4 and CR. The first of the two adjacent ESC
  // bytes is a key of its own because the second starts another sequence.
  EXPECT_EQ(DecodeAll(E + "[Aa" + E + E + "OB" + E + "x\xc3\xa4\r"), want);
}

}  // namespace
