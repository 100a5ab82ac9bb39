// The state of the run that outlives single screens.
#include "model/model.h"

RunState runState;

bool KludgesShown() { return ((settings.flags & SHOWKLUDGES) != 0) != runState.kludgesToggled; }
