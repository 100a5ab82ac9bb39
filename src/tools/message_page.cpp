// A message as a printed page: the header block, a rule and the lines.
#include <cstring>

#include "screen/screen.h"
#include "platform/platform.h"
#include "tools/tools.h"

namespace {

// Message text comes from strangers: no control byte (C0, DEL, or a C1
// control of the local code page) reaches a printer or a terminal that
// shows the file. A kludge's 0x01 reads as '@'.
std::string Printable(const char* text) {
  std::string out;
  for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
    unsigned char c = *p;
    if (c == 0x01) out += '@';
    else if (IsLocalControl(c) && c != '\t') out += '.';
    else out += (char)c;
  }
  return out;
}

}  // namespace

std::string MessagePageText(const RunState& run, Area* area, MessageText* message) {
  XMSG& h = message->header;
  std::string page = "\n\nArea: " + Printable(area ? area->description.c_str() : "") + "\n\n";
  page += Format("Date : %-32.32s", DateText(&h.date_written).c_str());
  page += Format("%40.40s\n", AttributeText(h.attr).c_str());
  page += Format("From : %-36.36s", Printable(h.from).c_str());
  page += Format("%29.29s\n", AddressText(h.orig).c_str());
  page += Format("To   : %-36.36s", Printable(h.to).c_str());
  page += Format("%29.29s\n", AddressText(h.dest).c_str());
  page += Format("Subj : %-70.70s\n", Printable(h.subj).c_str());
  page += std::string(80, '\xC4') + "\n\n";
  const bool kludges = KludgesShown(run);
  for (Line* l = message->lines; l; l = l->next) {
    if ((l->lineFlags & LINE_KLUDGE) && !kludges) continue;
    page += Printable(l->text) + "\n";
  }
  return LocalToTerminal(page);
}

void WriteMessagePage(const RunState& run, PrintOutput* out, Area* area, MessageText* message) {
  OutputWrite(out, MessagePageText(run, area, message));
}

void PrintMessage(RunState& run, MessageText* message, Area* area, bool printer) {
  PrintOutput* out = printer ? OpenPrinter() : OpenOutputFile(run);
  if (!out) return;
  WriteMessagePage(run, out, area, message);
  CloseOutput(out);
}
