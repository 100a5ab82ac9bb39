// The state of the run that outlives single screens.
#include "model/model.h"

bool KludgesShown(const RunState& run) { return ((settings.flags & SHOWKLUDGES) != 0) != run.kludgesToggled; }
