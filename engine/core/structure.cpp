/*
 * Keeps the caller's profile before reporting, so profile() is filled although open() returns 0.
 */
#include "engine/core/structure.h"

#include "engine/core/errors.h"

int Structure::open(std::istream&, ProfileSettings& project_profile, Samples&) {
  profile_ = project_profile;
  E.error(ERROR, "Structure::open()", 54);
  return 0;
}
