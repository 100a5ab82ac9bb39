// The compose pieces that copies and forwards use, empty until the entry
// point installs them.
#include "tools/tools.h"

ComposeHooks composeHooks;
