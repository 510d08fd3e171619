#pragma once
// The engine program's entry, shared by both builds; each build passes its own variant.

#include "engine/between/engine_variant.h"

// One whole engine process: log, settings, run, completion marker. Returns the exit status
// (0 for a successful run, 1 for a failed one).
int run_engine(const EngineVariant& variant);
