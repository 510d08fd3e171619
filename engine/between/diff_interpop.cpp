#include "engine/between/diff_interpop.h"

// The test is not built yet: nothing is run.
void DiffInterPop::make_all_tests() {}
