/*
 * Program entry: main passes kFinalVariant to run_engine and returns its result as exit status.
 */
#include "engine/core/entry.h"

int main() { return run_engine(kFinalVariant); }
