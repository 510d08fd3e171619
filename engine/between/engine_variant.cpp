// The installed build variant and the entry's globals, defined apart from the entry so that the analyses reach them.
#include "engine/between/engine_variant.h"

#include <cstring>

#include "engine/core/errors.h"

namespace {
// The state before an entry installs its variant: the three callbacks are null, so no build's own
// output is attached.
const EngineVariant kNoVariant{"zor_runfinalAMO.zrs", true, false, nullptr, nullptr, false, nullptr};
const EngineVariant* installed_variant = &kNoVariant;
}

const EngineVariant& current_variant() { return *installed_variant; }
// Keeps the address, not a copy, so the variant must live as long as current_variant may be
// called; a temporary would leave the pointer dangling.
void install_variant(const EngineVariant& variant) { installed_variant = &variant; }

char* ZorvanExeDirectory = nullptr;
char DistanceNames[10][40];

void initialize_zorvan_global_objects() {
  _ZOS_ = &E.log_stream();
  static const char* const names[10] = {"Pairwise difference",
                                        "Jukes & Cantor",
                                        "Kimura 2P",
                                        "Proportion of difference",
                                        "Tajima & Nei",
                                        "Tamura",
                                        "Tamura & Nei",
                                        "No. of different alleles (FST)",
                                        "",
                                        "Sum of squared size difference (RST)"};
  for (int i = 0; i < 10; ++i) {
    // strncpy writes no terminator when a name has 39 characters or more, so the last of the 40
    // cells is set by hand.
    std::strncpy(DistanceNames[i], names[i], 39);
    DistanceNames[i][39] = '\0';
  }
}
