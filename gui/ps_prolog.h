// The result map's fixed PostScript prolog.
#pragma once
#include <string_view>

// Path shorthands, exponent and index text, and the plot symbols, one line per line of the page,
// each ending in a newline. The second line is graph::kBoundingBoxUnknown, which the map replaces
// by the box of its drawing.
extern const std::string_view kMapProlog;
