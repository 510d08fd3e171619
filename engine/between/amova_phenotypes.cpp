// The phenotype pool of recessive genotypic data: every population's phenotypes, each repeated
// by its count, and its shuffles within groups or over all populations.
#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/between/amova.h"
#include "engine/core/distmat.h"
#include "engine/core/numerics.h"
#include "engine/core/settings.h"
#include "engine/data/haplodef.h"
#include "engine/data/population.h"
#include "engine/within/list_distances.h"
#include "engine/within/popul_standard.h"
#include "engine/within/samples.h"

// Population i owns the positions from phen_offsets_[i] up to, but not including, phen_offsets_[i
// + 1], so there is one offset more than populations. The pool holds pointers into each phen_db,
// which must not be resized while the pool is in use.
int Amova::Load_Phen_Vector() {
  PhenotypeVector.clear();
  phen_offsets_.assign(1, 0);
  for (Population* p : Populations) {
    int loaded = 0;
    for (int i = 0; i < p->phen_db.size(); ++i) {
      TPhenotype& ph = p->phen_db[i];
      for (int c = 0; static_cast<float>(c) < ph.count; ++c) {
        PhenotypeVector.push_back(&ph);
        ++loaded;
      }
    }
    // sample_size counts gene copies, two per phenotype: 25 loaded phenotypes match a size of 50.
    // A mismatch is only reported and the load goes on.
    if (std::fabs(2.0 * loaded - p->sample_size) > 0.5)
      progress_stream() << "     Amova::Load_Phen_Vector() Population size incompatibility during the load"
                        << std::endl;
    phen_offsets_.push_back(static_cast<int>(PhenotypeVector.size()));
  }
  return static_cast<int>(PhenotypeVector.size());
}

// Fills positions from last down to stop, each with a random pick from those between first and
// itself. With 10 phenotypes and stop = 4, positions 9 to 4 are drawn and the leftovers make up 0
// to 3. Their order does not matter when those positions are one population, which is why callers
// stop at its end.
void Amova::permute_phenotypes(int last, int first, int stop) {
  if (stop <= first) stop = first + 1;
  for (int i = last; i >= stop; --i) {
    const int j = first + ran3_index(i - first + 1, &seed_);
    std::swap(PhenotypeVector[static_cast<std::size_t>(i)], PhenotypeVector[static_cast<std::size_t>(j)]);
  }
}

void Amova::PPAPAG() {
  if (Populations.empty() || phen_offsets_.size() < 2) return;
  permute_phenotypes(static_cast<int>(PhenotypeVector.size()) - 1, 0, phen_offsets_[1]);
}

void Amova::PPAPWG() {
  // Each group's own phenotypes, wherever its populations lie in the pool.
  std::vector<int> positions;
  for (const auto& group : GroupPopulations) {
    positions.clear();
    int first_size = 0;
    for (std::size_t k = 0; k < group.size(); ++k) {
      std::size_t at = 0;
      while (at < Populations.size() && Populations[at] != group[k]) ++at;
      // A population that is not in Populations, or has no loaded offsets, takes no part in the
      // shuffle.
      if (at + 1 >= phen_offsets_.size()) continue;
      const int begin = phen_offsets_[at], end = phen_offsets_[at + 1];
      if (k == 0) first_size = end - begin;
      for (int q = begin; q < end; ++q) positions.push_back(q);
    }
    const int n = static_cast<int>(positions.size());
    // The same downward shuffle as permute_phenotypes(), but through the list of positions, as a
    // group's populations need not be adjacent in the pool.
    for (int i = n - 1; i >= std::max(1, first_size); --i) {
      const int j = ran3_index(i + 1, &seed_);
      std::swap(PhenotypeVector[static_cast<std::size_t>(positions[static_cast<std::size_t>(i)])],
                PhenotypeVector[static_cast<std::size_t>(positions[static_cast<std::size_t>(j)])]);
    }
  }
}

// Estimates haplotype frequencies anew for each population from its present slice of the pool,
// then rebuilds the distance matrix. Returns 0 if something needed is absent, the data are not
// STANDARD or an estimate is NaN; in the last case the old haplotype lists are already gone.
int Amova::Calc_new_EM_haplo() {
  static const char* const who = "Amova::Calc_new_EM_haplo()";
  if (ProjectSamples == nullptr || ProjectHaploDB == nullptr || ProjectDistMat == nullptr) return 0;
  const ProfileSettings& profile = ProjectSamples->profile();
  if (profile.DataType != STANDARD) return 0;
  if (phen_offsets_.size() != Populations.size() + 1) return 0;  // the pool is not loaded
  settings& s = *Settings;

  // Every sample's lists point into the project's haplotype list, which is made anew.
  for (int i = 0; i < ProjectSamples->size(); ++i) {
    (*ProjectSamples)[i].haplo_list.clear();
    (*ProjectSamples)[i].indiv_haplo_list.clear();
  }
  ProjectHaploDB->reset();
  for (std::size_t i = 0; i < Populations.size(); ++i) {
    Population& p = *Populations[i];
    PopulStandard estimate;
    estimate.name = p.name;
    estimate.profile = p.profile;
    estimate.allele_db = ProjectAlleleDB;
    estimate.recessive_em = p.recessive_em;
    estimate.sample_size = p.sample_size;
    // Each pool entry stands for one individual, so it enters with count 1 and not with the count
    // of its source phenotype.
    for (int q = phen_offsets_[i]; q < phen_offsets_[i + 1]; ++q)
      estimate.phen_db.append(*PhenotypeVector[static_cast<std::size_t>(q)])->count = 1.0f;
    estimate.phen_db.convert_freq_to_real();
    int improvements = 0;
    const float lnL = estimate.calc_ML_hapl_freq(estimate.phen_db, estimate.hapl_db, s, improvements,
                                                 s.CompactHaplotypeDataBaseEM, s.InitialConditionsEM,
                                                 s.MaximumNumOfIterationsEM);
    if (std::isnan(lnL)) return 0;
    estimate.h_pop_db_to_gam(ProjectHaploDB, &p.haplo_list);
    p.entry_count = estimate.entry_count;
  }

  // The distances span the joint haplotype list, so this waits until every population has added
  // its haplotypes.
  PopulStandard all;
  all.name = profile.Title;
  all.allele_db = ProjectAlleleDB;
  all.profile = profile;
  all.converted = 1;
  return list_distance_matrix(all, *ProjectHaploDB, *ProjectDistMat, s, s.DistanceMethodAMOVA, s.GammaAValueAMOVA, who);
}
