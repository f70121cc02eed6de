// What the builder's tests reach beyond the program's entry: the run on a
// run state that the test made, so that it can look at the state during
// and after the run (the statement in progress, the tables, the channels).
#pragma once

#include "builder/run_state.h"

namespace brindle4 {

/// Runs the program as RunProgram(Platform&, TextSpace&) does, on `run`,
/// made by the caller over a platform; returns the exit status.
int RunProgram(RunState& run);

}  // namespace brindle4
