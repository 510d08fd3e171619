// End of a run (side output, clean-up) and the hand-over to the between-population analyses.
#include <fstream>
#include <string>

#include "engine/between/amova.h"
#include "engine/core/errors.h"
#include "engine/core/project.h"
#include "engine/core/project_output.h"
#include "engine/core/entry.h"

void Project::build_res_bac_names() {
  ::build_res_bac_names(run_settings_.ProjectFileName, run_settings_.ResultFileName,
                        run_settings_.BackupFileName);
}

int Project::write() {
  if (matrix_computed_)
    write_dm_out(dist_mat_, haplo_list_, profile_, run_settings_.DistanceMethodAMOVA, DistanceNames);
  if (!save_backup_) return 1;
  // No run switches the back-up on.
  return 1;
}

void Project::clean() {
  dist_mat_.reset();
  structure_.reset();
  samples_.clean();
  haplo_list_.reset();
  allele_db_.destroy();
  E.echo = nullptr;
  remove_temporary_files();
}

int Project::calc_dist_matrix(const int&, const float&) {
  // The population classes that compute haplotype distances are not built yet.
  E.error(ERROR, "Project::calc_dist_matrix()", 136);
  return 0;
}

int Project::AMOVA() {
  settings& s = run_settings_;
  if ((s.TaskNumber & 0x200) && !IsAmovaStructure()) {
    E.error(WARNING, "Project::AMOVA()", 134);
    return 0;
  }
  s.ProjectSamples = &samples_;
  s.ProjectStructure = &structure_;
  s.ProjectDistMat = &dist_mat_;
  s.ProjectHaploDB = &haplo_list_;
  s.ProjectAlleleDB = &allele_db_;
  Amova job(s);
  return 1;
}

int Project::eliminate_redond_haplodef() { return 0; }
