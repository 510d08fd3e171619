#pragma once
// Group structure of the samples. Reading it is not built yet.
#include <istream>

#include "engine/core/profile.h"

class Samples;

class Structure {
public:
  int open(std::istream& ifs, ProfileSettings& project_profile, Samples& samples);
  void reset() {
    listed_count = 0;
    nb_groups = 0;
  }
  ProfileSettings& profile() { return profile_; }

  int listed_count = 0;
  int nb_groups = 0;

private:
  ProfileSettings profile_;
};
