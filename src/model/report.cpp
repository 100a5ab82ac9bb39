// The reporter the screens install for the layers below them.
#include "model/model.h"

namespace {
Reporter* installed = nullptr;
}  // namespace

Reporter* InstallReporter(Reporter* reporter) {
  Reporter* before = installed;
  installed = reporter;
  return before;
}

void Report(const FileFault& fault) {
  if (installed) installed->Report(fault);
}
