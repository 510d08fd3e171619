/*
 * Writes a block title and its sample name between two rules of '=', which are empty when the
 * width is not positive.
 */
#include "engine/within/block_banner.h"

void write_block_banner(std::ostream& out, int width, const char* title, const std::string& sample) {
  const std::string rule(static_cast<std::size_t>(width > 0 ? width : 0), '=');
  out << "\n" << rule << "\n"
      << "== " << title << " : (" << sample << ")\n"
      << rule << "\n\n";
}
