// The unit tests run as the final build unless a test installs another variant.
#include "engine/between/engine_variant.h"

namespace {
const bool installed = (install_variant(kFinalVariant), true);
}
