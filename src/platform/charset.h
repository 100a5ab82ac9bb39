// Code page 437 (cp437.cpp), the local code page and the conversions of mail
// text (charset.cpp).
// Part of platform.h, which other folders include.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Code page 437 <-> Unicode.
const char* Cp437ToUtf8(uint8_t byte);  // the glyph of every byte, 0x00-0xFF
uint32_t Cp437ToUnicode(uint8_t byte);  // the same glyph as a code point
int UnicodeToCp437(uint32_t codepoint);  // the byte, or -1 when there is none

// Character sets. Message text is held in memory in the local code page
// (CODEPAGE; CP437 when not set). Names are as iconv spells them, any case.
bool SetLocalCodepage(const std::string& name);  // false: unknown name
const std::string& LocalCodepage();
bool LocalCodepageSet();  // a CODEPAGE was configured
// Whether iconv knows the charset (any case), 8-bit or not.
bool IsKnownCharset(const std::string& name);
// What the kludge IBMPC names and what mail without a known charset kludge is
// taken as (the IBMPC_CODEPAGE setting: CP437 in most of the world, CP866 on
// Russian nodes); false for a name that is not an 8-bit charset.
bool SetIbmpcCharset(const std::string& name);
// The configured charset of unlabelled mail, "" when none is (the mail is then
// taken as written in the local code page).
std::string UnlabelledCharset();
// TEXT in charset FROM into the local code page; characters it lacks become
// '?' and are counted in *lost.
std::string ConvertToLocal(std::string_view text, const std::string& from, int* lost);
// The byte ConvertToLocal makes of each byte of charset FROM, for text that
// is searched or compared where it lies; false when a character of FROM may
// take more than one byte (UTF-8 and the other multi-byte charsets).
bool LocalByteTable(const std::string& from, uint8_t toLocal[256]);
// A character that the local code page lacks, kept beside the '?' that
// stands for it, for a screen that can show it.
struct KeptChar {
  uint32_t at;         // the place of the '?' in the converted text
  uint32_t codepoint;  // a printable character
};
// Whether a character may stand in one screen cell of its own: printable and
// one column wide (no combining mark, no double-width letter).
bool ShowsInOneCell(uint32_t codepoint);
// ConvertToLocal, and in *kept each character that became '?'.
std::string ConvertToLocalKeeping(std::string_view text, const std::string& from, std::vector<KeptChar>* kept,
                                  int* lost = nullptr);
// TEXT in charset FROM ("": the local code page) as UTF-8; a byte that is no
// character there becomes '?' and is counted in *lost.
std::string ConvertToUtf8(std::string_view text, const std::string& from, int* lost = nullptr);
std::string CodepointToUtf8(uint32_t codepoint);
// UTF-8 TEXT into charset TO; false when a character has no place there (or
// the text is not well-formed).
bool ConvertFromUtf8(std::string_view text, const std::string& to, std::string* out);
// Local text into charset TO; false when a character has no byte there.
bool ConvertFromLocal(std::string_view text, const std::string& to, std::string* out);
// The terminal's charset (the locale's) and back, for files that people
// open with other programs (the exchange file, printouts).
std::string LocalToTerminal(std::string_view text);
std::string TerminalToLocal(std::string_view text, int* lost);
// Whether the terminal's charset has every character of a local text.
bool TerminalHolds(std::string_view text);
// Upper case of a local code-page byte (letters beyond ASCII included).
uint8_t FoldCase(uint8_t byte);
// Compares two local texts the way names and search compare them: letters of
// either case are equal. 0 when equal, as strcasecmp.
int CompareFolded(const char* a, const char* b);
// The character a local code-page byte shows on the screen: control bytes as
// the PC's pictures, a byte without a character as '?'.
uint32_t LocalGlyph(uint8_t byte);
// The local byte of a Unicode character, or -1.
int UnicodeToLocal(uint32_t codepoint);
// A control byte of the local code page: C0, DEL, and the bytes the code
// page maps to the C1 controls (U+0080-U+009F: 0x80-0x9F of ISO-8859-1).
bool IsLocalControl(uint8_t byte);
// Text from a received message made fit to pass on (into a reply, a quote,
// a forward, a printout): every control byte becomes `replacement` (dropped
// when it is 0) but for those KEEP names.
constexpr int KEEP_TAB = 1;
constexpr int KEEP_LINE_ENDS = 2;     // CR and LF
constexpr int KEEP_KLUDGE_START = 4;  // 0x01 at the start of a line
// Bytes 0x80-0xFF as they are: for text still in its sender's charset, whose
// high bytes are letters (or UTF-8) rather than the local code page's C1.
constexpr int KEEP_HIGH = 8;
std::string WithoutControls(std::string_view text, int keep, char replacement = '?');
// The character of one byte of an 8-bit charset; 0xFFFFFFFF when it has none
// there or the charset is not 8-bit.
uint32_t CharsetCharacter(const std::string& charset, uint8_t byte);
// The terminal's charset (TermOpen sets it from the locale; tests set it).
void SetTerminalCharset(const std::string& name);
const std::string& TerminalCharset();
bool TerminalIsUtf8();
// Whether it is an 8-bit charset; else (UTF-8, or plain ASCII: a C locale)
// what comes from it is taken as UTF-8.
bool TerminalIsEightBit();
// Back to no CODEPAGE (CP437, nothing converted): tests and a configuration
// read again.
void ResetLocalCodepage();
