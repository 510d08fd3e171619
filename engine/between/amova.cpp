#include "engine/between/amova.h"

#include "engine/core/settings.h"

// The designs are not built yet: the job runs nothing.
Amova::Amova(settings& s) : settings_(s) {}
Amova::~Amova() = default;
