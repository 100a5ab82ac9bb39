// The seam between the screens and the dispatcher at the top: the screens
// include only this folder, the dispatcher installs itself here.
#include "model/model.h"

namespace {
CommandDispatcher installed = nullptr;
}  // namespace

void InstallDispatcher(CommandDispatcher dispatcher) { installed = dispatcher; }

Command Dispatch(CommandRecord& record) { return installed ? installed(record) : Command::Unhandled; }
