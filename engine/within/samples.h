#pragma once
// The project's samples: the owning list of populations of the [[Samples]] subsection.
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/profile.h"
#include "engine/data/population.h"

class DistMat;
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

  // DNA data texts to upper case.
  void convert_dna_upper();
  void init_all_pointers(TAlleleDB* db);
  // Population::make_all_blanks on the first sample.
  void make_all_blanks_first(char separator);
  void build_all_vectors(const char& separator);
  // Checks entries and loci and removes entries whose alleles are all missing; 0 after a report.
  int verify_data();
  void phen_to_gam(Haplo_DB* haplo_list, ProfileSettings* p, settings* s);
  void phen_to_gam(Haplo_DB& haplo_list, ProfileSettings& p, settings& s) { phen_to_gam(&haplo_list, &p, &s); }
  // Every locus separator becomes none; the argument is not used.
  void rm_separators(char = '\0');
  void evaluate_work(settings& s);
  int compute_stuff(settings& s);
  void h_pop_db_to_gam(Haplo_DB& haplo_list);
  // The classes of haplotypes at distance 0 in d and their counts and frequencies per sample.
  void print_out_haplo_cl(std::ostream* out, const DistMat& d, Haplo_DB* list);
  void clean() { populations.clear(); }

  std::vector<std::unique_ptr<Population>> populations;

private:
  ProfileSettings profile_;
};

// Consistency of the haplotype classes of print_out_haplo_cl: every definition in a class
// (else the log gets "inconsistent class found" and false), and one separator (-1) in the
// listing per class (else a log line, and true).
bool check_haplotype_classes(const std::vector<char>& in_class, std::size_t class_count,
                             const std::vector<int>& listing);

// The [[Samples]] block of the project back-up.
std::ostream& operator<<(std::ostream& os, Samples& s);
