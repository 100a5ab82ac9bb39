// How the screens show what the layers below them report: the error box,
// and the box between tries while another program holds an area.
#include <cstring>

#include "screen/screen.h"

namespace {

struct BoxReporter : Reporter {
  void Report(const FileFault& fault) override { ShowFault(fault); }
};

struct BoxLockWait : LockWait {
  bool TryAgain() override {
    // The box removes itself after a second: that is the pause between tries.
    TimedNotice("Can't lock area! Wait for retry, <ESC> to abort", 10);
    return !EscPressed();
  }
  void CannotLock(const FileFault& fault) override { ShowFault(fault); }
};

// printf's % in a text that becomes part of a format.
std::string Literal(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

}  // namespace

std::string FaultText(const FileFault& fault) {
  if (fault.text.find("%s") == std::string::npos) return fault.text;
  return FitFileMessage(fault.text.c_str(), fault.path, screenCols);
}

std::string FaultCause(const FileFault& fault) {
  bool withPath = fault.text.find("%s") == std::string::npos && !fault.path.empty();
  std::string rest = fault.cause;
  if (fault.error != 0) {
    std::string reason = strerror(fault.error);
    if (rest.empty() && !withPath)
      rest = reason;
    else
      rest += (rest.empty() ? "(" : " (") + reason + ")";
  }
  if (!withPath) return rest;
  std::string format = rest.empty() ? "%s" : "%s " + Literal(rest);
  return FitFileMessage(format.c_str(), fault.path, screenCols);
}

void ShowFault(const FileFault& fault) {
  std::string cause = FaultCause(fault);
  if (cause.empty())
    Notice(FaultText(fault).c_str());
  else
    Notice(FaultText(fault), cause);
}

void ShowFault(const std::optional<FileFault>& fault) {
  if (fault) ShowFault(*fault);
}

Reporter& ScreenReporter() {
  static BoxReporter reporter;
  return reporter;
}

LockWait& ScreenLockWait() {
  static BoxLockWait wait;
  return wait;
}
