#pragma once
// The whole input of one engine run and its driver.
#include <string>

#include "engine/core/distmat.h"
#include "engine/core/profile.h"
#include "engine/core/settings.h"
#include "engine/data/allele_db.h"
#include "engine/data/haplodef.h"
#include "engine/within/list_distances.h"
#include "engine/within/samples.h"
#include "engine/within/structure.h"

class Population;

class Project {
public:
  Project();
  ~Project();
  Project(const Project&) = delete;
  Project& operator=(const Project&) = delete;

  int run();
  int open();
  int make_run_possible();
  int IsAmovaStructure();
  void build_all_vectors(TAlleleDB& db);
  const std::string& title() const;

  int calc_dist_matrix(const int& method, const float& gamma_a);
  int AMOVA();
  int eliminate_redond_haplodef();

  int write();
  void clean();
  void build_res_bac_names();

  // Operations that no run calls, for callers of the library.
  // Reads the profile, the matrix name and the structure of the project file (not its samples)
  // and writes the summary prefix + "zor_pro.txt"; 1 on success.
  int explore(const char* prefix);
  // 1 when the project defines a group structure; 0 otherwise, with a line in "zor_pro.txt".
  int print_struct();
  // Creates (or empties) the file name.
  int create_zrp_example(const char* name);
  // Writes the run settings to the project's name with ".zrs".
  void save_associated_set();
  // Switches the back-up of the input written by write() into BackupFileName.
  void set_save_backup(int on) { save_backup_ = on; }

  settings& run_settings() { return run_settings_; }
  ProfileSettings& profile() { return profile_; }
  Haplo_DB& haplo_list() { return haplo_list_; }
  DistMat& dist_mat() { return dist_mat_; }
  Samples& samples() { return samples_; }
  Structure& structure() { return structure_; }
  TAlleleDB& allele_db() { return allele_db_; }
  void set_valid(int v) { valid_ = v; }
  int valid() const { return valid_; }
  int run_counter() const { return run_counter_; }
  int matrix_computed() const { return matrix_computed_; }

private:
  // Removes the locus separator from the haplotype definitions and the samples (DNA, RFLP).
  void remove_locus_separators();
  // The genotypes as haplotypes (once) and every sample's allele vectors (once).
  void convert_to_haplotypes(settings& s);
  int write_backup();
  bool is_genotypic() const;
  bool phase_known() const;
  bool recessive() const;

  ProfileSettings profile_;
  Haplo_DB haplo_list_;
  DistMat dist_mat_;
  Samples samples_;
  Structure structure_;
  TAlleleDB allele_db_;
  Population* temp_pop_ = nullptr;
  int start_clock_ = 0;
  int elapsed_time_ = 0;
  int vectors_built_ = 0;
  int phen_converted_ = 0;
  int run_counter_ = 0;
  int save_backup_ = 0;
  int matrix_computed_ = 0;
  int valid_ = 0;
  settings run_settings_;
};
