#pragma once
// Group structure of the samples: the [[Structure]] subsection of a project file.
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/profile.h"

class Population;
class Samples;

// The group search has a TGroup class of its own and links the engine library: the inline
// namespace keeps the two apart at link time while engine code still says TGroup.
inline namespace engine_groups {

// One group: points at populations of the project's Samples, never owns them.
class TGroup {
public:
  TGroup() = default;

  std::vector<Population*> populations;
};

}  // namespace engine_groups

class Structure {
public:
  Structure() { initialize(nullptr); }
  explicit Structure(ProfileSettings& p) { initialize(&p); }
  Structure(const Structure&) = delete;
  Structure& operator=(const Structure&) = delete;
  ~Structure() { reset(); }

  void initialize(ProfileSettings* p);
  // Empties the groups (the populations stay with Samples) and initialises without a profile.
  void reset();

  // Reads a [[Structure]] subsection from just after its head; the names refer to samples.
  int open(std::istream& ifs, ProfileSettings& project_profile, Samples& samples);
  int read_id_content(std::istream& ifs, Samples& samples, std::string keyword);
  // The structure block of the result file.
  void print_structure(std::ostream& os);

  // Lists the subsection into the named file without looking the samples up.
  int explore(std::istream& ifs, const char* file);
  int explore_content(std::istream& ifs, std::string keyword, std::ostream& out);

  // 1 when every sample is listed at most once and, with every_sample, every sample of s is
  // listed; otherwise ERROR 2 from the given function text.
  int check_samples(const Samples& s, bool every_sample, const std::string& from) const;

  ProfileSettings& profile() { return profile_; }
  const ProfileSettings& profile() const { return profile_; }
  // Number of groups held: nb_groups after a successful open, never more than were allocated.
  int group_count() const;

  std::string structure_name;
  int listed_count = 0;
  int nb_groups = 0;
  std::vector<int> group_sizes;  // empty: none
  std::vector<TGroup> groups;    // empty: none

  // Number of groups read so far by the reader; process-wide.
  static int current_group;

private:
  int read_group(std::istream& ifs, Samples& samples);
  int read_extern_name(std::istream& ifs);

  ProfileSettings profile_;
};

// The [[Structure]] block; nothing when there is no group.
std::ostream& operator<<(std::ostream& os, Structure& st);
