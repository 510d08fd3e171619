// The designs: one group of populations, groups of populations, individuals and unphased genotypes.
// Each runs its components, writes its table and, when wanted, its permutation tests.
#include <cmath>

#include "engine/between/amova.h"
#include "engine/core/errors.h"
#include "engine/within/samples.h"

namespace {

// Genotypes of unknown phase (the designs for known phase or haplotypes run no test on them).
bool phase_unknown(const Amova& job) {
  const ProfileSettings& prof = job.ProjectSamples->profile();
  return prof.GenotypicData && prof.GameticPhase == 0;
}

// Whether the permutation test runs after the table: not on sums that left the range of the
// numbers (their table shows "not computed"), which is an ERROR.
bool permutations_wanted(const Amova& job, const char* from) {
  if (!std::isfinite(job.SSDTotal)) {
    E.error(ERROR, from, Msg::numerical_error);
    return false;
  }
  return job.NumPermutations > 0;
}

}  // namespace

// One group of populations -------------------------------------------------------------------

int Amova::AMOVA_1G_P_H() { return one_group_design(false); }
int Amova::AMOVA_1G_P_IH() { return one_group_design(true); }

int Amova::one_group_design(bool unphased) {
  const char* from = "Amova::AMOVA_1G_P_H()";
  DesignSums sums;
  if (!components_1G_P(from, unphased, sums)) return 0;
  table_1G_P(sums);
  if (!permutations_wanted(*this, from)) return 1;
  if (!unphased && phase_unknown(*this)) return 1;
  return tests_1G_P(from, unphased, sums);
}

// Groups of populations ----------------------------------------------------------------------

int Amova::AMOVA_G_P_H() { return groups_design(false); }
int Amova::AMOVA_G_P_IH() { return groups_design(true); }

int Amova::groups_design(bool unphased) {
  const char* from = "Amova::AMOVA_G_P_H()";
  DesignSums sums;
  if (!components_G_P(from, sums)) return 0;
  table_G_P(sums, unphased);
  if (!permutations_wanted(*this, from)) return 1;
  if (!unphased && phase_unknown(*this)) return 1;
  return tests_G_P(from, unphased, sums);
}

// Individuals: one population ------------------------------------------------------------------

int Amova::AMOVA_1G_1P_I() {
  const char* from = "Amova::AMOVA_1G_1P_I()";
  DesignSums sums;
  if (!components_1G_1P_I(from, sums)) return 0;
  table_1G_1P_I(sums);
  if (!permutations_wanted(*this, from)) return 1;
  if (phase_unknown(*this)) return 1;
  return tests_1G_1P_I(from, sums);
}

// Individuals: one group of populations --------------------------------------------------------

int Amova::AMOVA_1G_P_I() {
  const char* from = "Amova::AMOVA_1G_P_I()";
  DesignSums sums;
  if (!components_1G_P_I(from, sums)) return 0;
  table_1G_P_I(sums);
  if (!permutations_wanted(*this, from)) return 1;
  if (phase_unknown(*this)) return 1;
  return tests_1G_P_I(from, sums);
}

// Individuals: groups of populations -----------------------------------------------------------

int Amova::AMOVA_G_P_I() {
  const char* from = "Amova::AMOVA_G_P_I()";
  DesignSums sums;
  if (!components_G_P_I(from, sums)) return 0;
  table_G_P_I(sums);
  if (!permutations_wanted(*this, from)) return 1;
  if (phase_unknown(*this)) return 1;
  return tests_G_P_I(from, sums);
}
