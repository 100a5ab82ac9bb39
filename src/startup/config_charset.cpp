// The texts of the configuration in the local code page. Configuration files
// on Linux are written in the locale's charset, mostly UTF-8, while mail text
// is held in the local code page: a text that reads as UTF-8 (and is not
// plain ASCII) is converted; any other is taken as already in the local code
// page, as files written for a DOS or OS/2 node are.
#include "platform/platform.h"
#include "startup/config_shared.h"
#include "startup/startup.h"

namespace {

bool IsUtf8NotAscii(const std::string& text) {
  bool high = false;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = (unsigned char)text[i];
    if (c < 0x80) {
      i++;
      continue;
    }
    high = true;
    size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (len == 0 || i + len > text.size()) return false;
    for (size_t k = 1; k < len; k++)
      if (((unsigned char)text[i + k] & 0xC0) != 0x80) return false;
    i += len;
  }
  return high;
}

void ToLocal(std::string& text) {
  if (!IsUtf8NotAscii(text)) return;
  int lost = 0;
  text = ConvertToLocal(text, "UTF-8", &lost);
}

}  // namespace

void ConfigTextsToLocal() {
  if (!LocalCodepageSet()) return;
  Settings& config = StartUpSettings();
  for (NameEntry& entry : config.names) {
    if (entry.name.empty()) continue;
    ToLocal(entry.name);
    entry.hash = SquishHash(entry.name.c_str());
  }
  for (std::string* text : {&config.origin, &config.signoff, &config.hello, &config.repHello,
                            &config.followHello})
    ToLocal(*text);
  for (Macro& m : config.macros) {
    ToLocal(m.toName);
    ToLocal(m.subject);
  }
  for (const std::unique_ptr<Area>& a : config.areas.all) ToLocal(a->description);
  for (IgnoreRule& rule : config.ignoreRules)
    if (rule.kind != IgnoreRule::ADDRESS) ToLocal(rule.pattern);
}
