// How the screens show what the layers below them report: the error box,
// and the box between tries while another program holds an area.
#include "screen/screen.h"

namespace {

struct BoxReporter : Reporter {
  void Report(const FileFault& fault) override { ShowFault(fault); }
};

struct BoxLockWait : LockWait {
  bool TryAgain() override {
    // The box removes itself after a second: that is the pause between tries.
    ErrorBox("Can't lock area! Wait for retry, <ESC> to abort", 10, 0, 0);
    return !EscPressed();
  }
};

}  // namespace

std::string FaultText(const FileFault& fault) {
  if (fault.text.find("%s") == std::string::npos) return fault.text;
  return FitFileMessage(fault.text.c_str(), fault.path, screenCols);
}

void ShowFault(const FileFault& fault) { ErrorBox(FaultText(fault).c_str(), -1, 0, 0); }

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
