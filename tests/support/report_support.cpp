// The test helpers of the model layer: the settings reset for the layers
// below the screens and the recorded reports of the store and the nodelists.
#include <string>

#include "model/model.h"
#include "support/test_support.h"

void ResetSettings() {
  settings = Settings{};
  InstallReporter(nullptr);
}

std::string ReportText(const FileFault& fault) {
  std::string text = fault.text;
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, fault.path);
  return text;
}

ReportWatcher::ReportWatcher() : before(InstallReporter(this)) {}

ReportWatcher::~ReportWatcher() { InstallReporter(before); }

void ReportWatcher::Report(const FileFault& fault) {
  reports.push_back(ReportText(fault));
  faults.push_back(fault);
}

bool ReportWatcher::Saw(const std::string& text) const {
  for (const std::string& r : reports)
    if (r.find(text) != std::string::npos) return true;
  return false;
}

std::string ReportWatcher::All() const {
  std::string all;
  for (const std::string& r : reports) all += "[" + r + "]";
  return all;
}
