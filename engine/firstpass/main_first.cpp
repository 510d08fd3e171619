/*
 * Starts the engine with the first-pass variant and returns its status.
 */
#include "engine/run/entry.h"

int main() { return run_engine(kFirstPassVariant); }
