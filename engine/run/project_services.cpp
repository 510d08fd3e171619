// End of a run (side output, clean-up) and the hand-over to the between-population analyses.
#include <cmath>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/between/amova.h"
#include "engine/core/errors.h"
#include "engine/data/population.h"
#include "engine/run/entry.h"
#include "engine/run/project.h"
#include "engine/run/project_output.h"
#include "engine/within/popul_dna.h"
#include "engine/within/popul_microsat.h"
#include "engine/within/popul_rflp.h"
#include "engine/within/popul_standard.h"
#include "platform/clock.h"

// Closes a run and prepares the project for the between-population analyses. write() emits the
// side output and the optional back-up, and clean() empties the stores. calc_dist_matrix() fills
// dist_mat_ through a temporary population object chosen by data type. AMOVA() and
// eliminate_redond_haplodef() first tie haplo_list_ to that matrix with associate_with1() for a
// given matrix or associate_with2() for a computed one, and give up when this fails. Since
// dist_mat_, haplo_list_ and samples_ are shared members, the analyses have to run before clean().
void Project::build_res_bac_names() {
  ::build_res_bac_names(run_settings_.ProjectFileName, run_settings_.ResultFileName,
                        run_settings_.BackupFileName);
}

int Project::write() {
  // The result of write_dm_out() is not passed on: without a back-up the method returns 1,
  // otherwise whatever write_backup() returns.
  if (matrix_computed_)
    write_dm_out(dist_mat_, haplo_list_, profile_, run_settings_.DistanceMethodAMOVA, DistanceNames);
  if (!save_backup_) return 1;
  return write_backup();
}

void Project::clean() {
  dist_mat_.reset();
  // The groups of structure_ hold Population pointers, so the structure is dropped before samples_
  // is emptied.
  structure_.reset();
  samples_.clean();
  haplo_list_.reset();
  allele_db_.destroy();
  E.echo = nullptr;
  remove_temporary_files();
}

int Project::calc_dist_matrix(const int& method, const float& gamma_a) {
  static const char* const who = "Project::calc_dist_matrix()";
  settings& s = run_settings_;
  std::unique_ptr<PopGenetics> pop;
  switch (profile_.DataType) {
    case DNA: pop = std::make_unique<PopulDNA>(); break;
    case RFLP: pop = std::make_unique<PopulRFLP>(); break;
    case MICROSAT: pop = std::make_unique<PopulMicrosat>(); break;
    default: pop = std::make_unique<PopulStandard>(); break;
  }
  // temp_pop_ only borrows the object that pop owns. Both exits therefore go through discard,
  // which resets the owner and the borrowed pointer together so that temp_pop_ never outlives the
  // population.
  temp_pop_ = pop.get();
  auto discard = [&]() {
    pop->clean();
    pop.reset();
    temp_pop_ = nullptr;
  };
  pop->name = profile_.Title;
  pop->allele_db = &allele_db_;
  pop->profile = profile_;
  pop->converted = phen_converted_;
  if (!list_distance_matrix(*pop, haplo_list_, dist_mat_, s, method, gamma_a, who)) {
    discard();
    return 0;
  }
  // A constant matrix has no locus selection to report, and without a result stream there is
  // nowhere to print one.
  const bool constant = dist_mat_.constant_mode != 0;
  if (!constant && s.ResultStream) {
    std::ostream& out = *s.ResultStream;
    int loci = pop->first_entry_loci();
    // When the first entry reports no loci, the length of the first haplotype serves as the count;
    // if that is missing too, both lists stay empty.
    if (loci == 0 && !pop->haplo_list.empty() && pop->haplo_list.front().hapl)
      loci = static_cast<int>(pop->haplo_list.front().hapl->data.size());
    // A locus beyond the end of UsableLocus counts as unusable. With 5 loci and flags 1, 0, 1 the
    // first list shows 0 and 2, the second 1, 3 and 4.
    auto usable = [&](int k) {
      return static_cast<std::size_t>(k) < pop->UsableLocus.size() && pop->UsableLocus[static_cast<std::size_t>(k)];
    };
    out << "\nNumber of usable loci for distance computation : " << pop->NbUsableLoci
        << "\nAllowed level of missing data                  : " << s.AllowedLevelOfMissingData
        << "\n\nList of usable loci     : \n    ";
    for (int k = 0; k < loci; ++k)
      if (usable(k)) out << k << "  ";
    out << "\n" << std::endl;
    out << "\n\nList of loci with too much missing data : \n    ";
    for (int k = 0; k < loci; ++k)
      if (!usable(k)) out << k << "  ";
    out << "\n" << std::endl;
  }
  discard();
  return 1;
}

int Project::AMOVA() {
  settings& s = run_settings_;
  // Bit 0x200 of TaskNumber marks tasks that need a group structure; without one the analysis
  // stops before anything is changed.
  if ((s.TaskNumber & 0x200) && !IsAmovaStructure()) {
    E.error(WARNING, "Project::AMOVA()", Msg::invalid_data_after_check);
    return 0;
  }
  if (!s.ComputeDistanceMatrixAMOVA) {
    if (!haplo_list_.associate_with1(dist_mat_)) {
      E.error(WARNING, "Project::AMOVA()", Msg::haplotype_list_incompatible_with_matrix);
      return 0;
    }
  } else {
    if (!haplo_list_.associate_with2(dist_mat_)) {
      E.error(ERROR, "Project::AMOVA()", Msg::haplotype_list_incompatible_with_matrix);
      return 0;
    }
    // A computed matrix takes its labels from the haplotype ids, in list order, so row i is named
    // after haplo_list_[i].
    std::vector<std::string> labels;
    labels.reserve(static_cast<std::size_t>(haplo_list_.size()));
    for (int i = 0; i < haplo_list_.size(); ++i) labels.push_back(haplo_list_[i].id);
    dist_mat_.set_labels(std::move(labels));
  }

  // A sample listed twice would get two AMOVA numbers.
  if (!structure_.check_samples(samples_, false, "Project::AMOVA()")) return 0;

  // AMOVA sees the listed populations first, group by group, then the others in sample order.
  const int n = samples_.size();
  // Renumbering is needed only when some samples are in no group. -1 means "no number yet", so a
  // population keeps the first number it gets. For samples A, B, C, D and groups {C}, {A} the
  // numbers are C 0, A 1, B 2, D 3.
  if (n > structure_.listed_count) {
    for (int i = 0; i < n; ++i) samples_[i].sample_number = -1;
    int counter = 0;
    for (const TGroup& group : structure_.groups)
      for (Population* p : group.populations)
        if (p && p->sample_number == -1) p->sample_number = counter++;
    for (int i = 0; i < n; ++i)
      if (samples_[i].sample_number == -1) samples_[i].sample_number = counter++;
  }

  // The settings borrow pointers to the project's own members, and they must be set before job is
  // constructed because the constructor receives s.
  s.ProjectSamples = &samples_;
  s.ProjectStructure = &structure_;
  s.ProjectDistMat = &dist_mat_;
  s.ProjectHaploDB = &haplo_list_;
  s.ProjectAlleleDB = &allele_db_;
  Amova job(s);
  return 1;
}

int Project::eliminate_redond_haplodef() {
  settings& s = run_settings_;
  const bool given_matrix = !s.ComputeDistanceMatrixAMOVA;
  DistMat kept;
  // calc_dist_matrix() overwrites dist_mat_, so a given matrix is copied here and put back after
  // the report.
  if (given_matrix) kept = dist_mat_;
  const int kept_constant_mode = dist_mat_.constant_mode;

  int associated = 0;
  if (profile_.DataType == FREQUENCY) {
    if (given_matrix) {
      dist_mat_.constant_mode = 0;
      associated = haplo_list_.associate_with1(dist_mat_);
    } else {
      // Frequency data has no sequence to compare: in constant mode every pair of different
      // haplotypes gets off_value as its distance.
      dist_mat_.constant_mode = 1;
      associated = haplo_list_.associate_with2(dist_mat_);
    }
  } else {
    if (!calc_dist_matrix(0, 0.0f)) return 0;
    associated = haplo_list_.associate_with2(dist_mat_);
  }
  if (!associated) {
    E.error(ERROR, "Project::eliminate_redond_haplodef()", Msg::haplotype_list_incompatible_with_matrix);
    return 0;
  }

  const int n = haplo_list_.size();
  // The loops below index the matrix with positions in haplo_list_, so its dimension has to equal
  // the list size; constant mode reads no cells.
  if (!dist_mat_.constant_mode && dist_mat_.dim != n) return 0;

  *_ZOS_ << "\t\t\tChecking haplotype redundancy from a computed distance matrix:" << std::endl;
  std::vector<char> marked(static_cast<std::size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    // A haplotype already matched to an earlier one is skipped on both sides. If 0, 2 and 5 are at
    // distance 0 from each other, the pairs (0,2) and (0,5) are printed but not (2,5). The marks
    // only steer this listing; nothing is removed from haplo_list_.
    if (marked[static_cast<std::size_t>(i)]) continue;
    for (int j = i + 1; j < n; ++j) {
      if (marked[static_cast<std::size_t>(j)]) continue;
      const float d = dist_mat_.constant_mode ? dist_mat_.off_value : dist_mat_(i, j);
      if (d == 0.0f) {
        *_ZOS_ << "\t\t\t\tDistance( " << haplo_list_[i].id << " , " << haplo_list_[j].id << " )=0\n";
        marked[static_cast<std::size_t>(j)] = 1;
      }
    }
  }

  std::ostream& result = *s.ResultStream;
  result << "\n=========================================================================\n"
         << "==Checking for similar haplotypes shared between all pairs of populations:"
         << "\n=========================================================================\n"
         << std::endl;
  for (int a = 0; a < samples_.size(); ++a) {
    result << "\n Population: " << samples_[a].name << "\n ----------\n" << std::endl;
    // The inner loop starts at 0, so each population is also compared with itself and each pair is
    // visited in both orders.
    for (int b = 0; b < samples_.size(); ++b) samples_[a].print_out_redondant(&samples_[b], s.ResultStream, dist_mat_);
    result << "\n---------------------------------------------------------------------\n" << std::endl;
  }
  samples_.print_out_haplo_cl(s.ResultStream, dist_mat_, &haplo_list_);

  if (given_matrix) dist_mat_ = kept;
  dist_mat_.constant_mode = kept_constant_mode;
  return 1;
}
