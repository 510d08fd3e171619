#pragma once
// The banner that opens a block of the per-sample driver in the result stream.
#include <ostream>
#include <string>

// "\n", W '=', "\n== <title> : (<sample>)\n", W '=', "\n\n".
void write_block_banner(std::ostream& out, int width, const char* title, const std::string& sample);
