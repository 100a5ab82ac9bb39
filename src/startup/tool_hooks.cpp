// The compose pieces handed to the message tools: the screens do not include
// each other, so they meet here.
#include "compose/compose.h"
#include "startup/startup.h"
#include "tools/tools.h"

void InstallToolHooks() {
  composeHooks.trimTransportLines = [](std::string& body) { return TrimTransportLines(body); };
  composeHooks.disableTearAndOrigin = [](std::string& body) { DisableTearAndOrigin(body); };
  composeHooks.originText = [](int akaIndex) { return OriginText(akaIndex); };
  composeHooks.buildControlInfo = [](XMSG* header, bool netmail) {
    return BuildControlInfo(nullptr, header, netmail);
  };
  composeHooks.buildHeader = [](MSGA* handle, Area* area) {
    return BuildHeader(handle, nullptr, MODE_NEW, area, 0);
  };
}
