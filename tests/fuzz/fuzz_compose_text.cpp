// Any exchange file read back into a body, and any message body quoted into
// an exchange file: the body has CR line ends only and ends with one CR, an
// echomail body always ends in a valid origin line, disarming keeps the
// length, and a quote holds no CR.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "startup/startup.h"
#include "support/headless.h"
#include "compose/compose.h"
#include "message/message.h"
#include "screen/screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  int width = 40 + data[0] % 160;
  bool echomail = data[1] & 1;
  bool showKludges = data[1] & 2;
  std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

  TermOpenHeadless(25, width);
  StartUpSettings() = Settings{};
  StartUpSettings().akas[0] = NETADDR{2, 250, 100, 0};
  if (showKludges) StartUpSettings().flags |= SHOWKLUDGES;
  AreaTexts = AreaTextsRecord{};
  AreaTexts.origin = "Fuzz origin";
  // Warnings wait for a key: give every box one.
  for (int i = 0; i < 4; ++i) HeadlessPushKey(' ');

  std::string body = ReadBackText(text, width);
  if (body.find('\n') != std::string::npos) abort();
  std::string origin = OriginText(0);
  if (FinishBody(body, echomail, origin.c_str())) {
    if (body.empty() || body.back() != '\r') abort();
    if (echomail && CheckOriginLine(body)) abort();
  }
  std::string disarmed = body;
  DisableTearAndOrigin(disarmed);
  if (disarmed.size() != body.size()) abort();

  // The same bytes as the body of an original that is quoted.
  MessageText original;
  memcpy(original.header.from, "Fuzz Writer", 12);
  std::string stored = text;
  for (char& c : stored)
    if (c == '\n') c = '\r';
  stored.push_back('\0');
  original.lines = FormatLines(stored.data(), width).release();
  Area area;
  area.kind = echomail ? AREA_ECHOMAIL : AREA_NETMAIL;
  std::string quote = QuoteText(DispatcherRunState(), &original, &area, nullptr, MODE_REPLY);
  if (quote.find('\r') != std::string::npos) abort();
  while (HeadlessKeysLeft() > 0) GetKey();
  return 0;
}
