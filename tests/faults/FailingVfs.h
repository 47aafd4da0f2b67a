#pragma once
// An SQLite VFS shim over the default one that fails the read, write, sync,
// truncate or delete its fault plan picks with the matching SQLite I/O
// error, as a failing disk would. Everything else passes through.
#include "tests/faults/FaultPlan.h"

namespace holo::testing {

// Registers the shim as the default VFS of the process (once) and makes it
// ask Plan; nullptr lets every call through.
void UseFailingVfs(TFaultPlan* Plan);

}  // namespace holo::testing
