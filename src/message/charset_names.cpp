// The charset names of mail: the identifiers of the CHRS kludge and the older
// CODEPAGE one, to and from the names iconv knows.
#include <cctype>
#include <cstring>
#include <string>

#include "message/message.h"
#include "platform/platform.h"

namespace {

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = (char)toupper((unsigned char)c);
  return out;
}

// FTS-5003 identifiers of the charsets whose name there differs from iconv's.
struct KludgeName {
  const char* kludge;
  const char* iconvName;
};
const KludgeName kKludgeNames[] = {
    {"IBMPC", "CP437"},       {"+7_FIDO", "CP866"},      {"+7", "CP866"},
    {"LATIN-1", "ISO-8859-1"}, {"LATIN-2", "ISO-8859-2"}, {"LATIN-5", "ISO-8859-9"},
    {"LATIN-9", "ISO-8859-15"}, {"MAC", "MACINTOSH"},     {"ASCII", "ASCII"},
    {"UTF-8", "UTF-8"},       {"UTF8", "UTF-8"},         {"UK", "BS_4730"},
    {"GERMAN", "DIN_66003"},  {"FRENCH", "NF_Z_62-010"}, {"SWEDISH", "SEN_850200_B"},
    {"FINNISH", "SEN_850200_B"}, {"NORWEG", "NS_4551-1"}, {"DANISH", "DS_2089"},
    {"ITALIAN", "IT"},        {"SPANISH", "ES"},         {"PORTU", "PT"},
};

}  // namespace

std::string CharsetFromKludge(const char* value) {
  if (!value) return "";
  while (*value == ' ' || *value == '\t') value++;
  size_t len = strcspn(value, " \t\r\n\x01");
  std::string word = Upper(std::string_view(value, len));
  // The name comes from a stranger's message: only what charset names are
  // made of goes on to iconv (no "//" suffixes, no paths).
  if (word.empty() || word.size() > 32 ||
      word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_+.:") != std::string::npos)
    return "";
  // The older CODEPAGE kludge gives the number alone.
  if (word.find_first_not_of("0123456789") == std::string::npos) word = "CP" + word;
  if (word == "IBMPC") {
    std::string ibmpc = UnlabelledCharset();
    if (!ibmpc.empty()) return ibmpc;
  }
  for (const KludgeName& k : kKludgeNames)
    if (word == k.kludge) return k.iconvName;
  return IsKnownCharset(word) ? word : "";
}

std::string LocalChrsKludge() {
  if (!LocalCodepageSet()) return "";
  return "CHRS: " + ChrsName(LocalCodepage()) + " 2";
}

std::string ChrsName(const std::string& iconvName) {
  std::string upper = Upper(iconvName);
  if (upper == "ISO-8859-1") return "LATIN-1";
  if (upper == "ISO-8859-2") return "LATIN-2";
  if (upper == "ISO-8859-9") return "LATIN-5";
  if (upper == "ISO-8859-15") return "LATIN-9";
  if (upper == "MACINTOSH") return "MAC";
  return upper;
}
