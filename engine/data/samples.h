#pragma once
// The project's samples: the owning list of populations of the [[Samples]] subsection.
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/profile.h"
#include "engine/data/population.h"

class Haplo_DB;
class TAlleleDB;
class settings;

class Samples {
public:
  Samples() = default;
  Samples(const Samples&) = delete;
  Samples& operator=(const Samples&) = delete;
  ~Samples() { clean(); }

  // Reads NbSamples samples from just after the "[[Samples]]" head; 0 on the first failure.
  int Read(std::istream& ifs, ProfileSettings& project_profile, Haplo_DB& haplo_list);
  int size() const { return static_cast<int>(populations.size()); }
  Population& operator[](int i) { return *populations[static_cast<std::size_t>(i)]; }
  const Population& operator[](int i) const { return *populations[static_cast<std::size_t>(i)]; }
  // The first population of that name (exact comparison); null when none.
  Population* find(const std::string& name);
  ProfileSettings& profile() { return profile_; }
  const ProfileSettings& profile() const { return profile_; }

  void convert_dna_upper() {}
  void init_all_pointers(TAlleleDB* db);
  // Population::make_all_blanks on the first sample.
  void make_all_blanks_first(char separator);
  void build_all_vectors(char) {}
  int verify_data() { return 1; }
  void phen_to_gam(Haplo_DB&, ProfileSettings&, settings&) {}
  void rm_separators(char) {}
  void evaluate_work(settings&) {}
  int compute_stuff(settings& s);
  void clean() { populations.clear(); }

  std::vector<std::unique_ptr<Population>> populations;

private:
  ProfileSettings profile_;
};
