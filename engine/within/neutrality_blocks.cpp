// The neutrality-test blocks of the drivers: Ewens-Watterson (0x80) and Chakraborty (0x100).
#include <new>
#include <ostream>

#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "engine/within/driver_steps.h"
#include "engine/within/hapl_freq.h"
#include "engine/within/popul_dna.h"
#include "engine/within/popul_microsat.h"
#include "engine/within/popul_rflp.h"
#include "engine/within/popul_standard.h"

namespace {

// Log tabs and texts that differ between the drivers.
struct BlockTabs {
  // Tabs written before the failure line of table_step; the other three are handed to check_step
  // and examination_step.
  int table_failure;
  int check;
  int exam_k;
  int exam_m;
};

// The values follow the field order table_failure, check, exam_k, exam_m. They affect the layout
// of the log, not the tests; the last return serves standard and microsatellite data, so standard
// gets {3, 3, 3, 3} and microsatellites {2, 3, 3, 3}.
BlockTabs ewens_tabs(bool dna, bool rflp, bool standard) {
  if (dna) return {2, 2, 2, 2};
  if (rflp) return {2, 3, 2, 2};
  return {standard ? 3 : 2, 3, 3, 3};
}

// Microsatellite data have no flag of their own and take the last return.
BlockTabs chakraborty_tabs(bool dna, bool rflp, bool standard) {
  if (dna) return {2, 2, 2, 2};
  if (rflp) return {3, 3, 3, 2};
  if (standard) return {2, 2, 2, 2};
  return {3, 3, 3, 3};
}

}  // namespace

// Starts the timer, then asks for the table. On failure the given text takes the place of the
// elapsed time, and the calling block must stop there, because its tests would run without the
// table.
bool PopGenetics::table_step(DriverSteps& st, int failure_tabs, const char* failure) {
  st.set_start();
  st.log << "\t\tComputing BMat ..."
         << "\n";
  if (!get_B_num_mat()) {
    st.log << tabs(failure_tabs) << failure;
    return false;
  }
  st.elapsed(2);
  return true;
}

void PopGenetics::merge_into_list(DriverSteps& st, DriverKind kind, AHaplFreqList& list, int check_k, int exam_k,
                                  int exam_m) {
  st.check_step(check_k);
  st.examination_step(exam_k, exam_m);
  // The distance parameters must be set before the matrix is computed, and they keep these values
  // afterwards. The static casts are unchecked: kind has to name the real class of this object, or
  // the behaviour is undefined.
  switch (kind) {
    case DriverKind::DNA: {
      auto& p = static_cast<PopulDNA&>(*this);
      p.distance_method = 0;
      p.gamma_a = 0.0f;
      p.transition_weight = p.transversion_weight = p.deletion_weight = 1.0f;
      break;
    }
    case DriverKind::RFLP: {
      auto& p = static_cast<PopulRFLP&>(*this);
      p.distance_method = 0;
      p.deletion_weight = 1.0f;
      break;
    }
    case DriverKind::MICROSAT:
      static_cast<PopulMicrosat&>(*this).distance_mode = 0;
      break;
    case DriverKind::STANDARD:
      break;
  }
  // A matrix that could not be computed leaves none behind, and no list.
  if (!compute_distance_matrix(nullptr, &st.s, 0)) DistanceMatrix.reset();
  if (DistanceMatrix) check_hapl_freqs(*DistanceMatrix, list);
}

void PopGenetics::ewens_watterson_block(DriverSteps& st, DriverKind kind, AHaplFreqList& list, bool& filled) {
  const bool dna = kind == DriverKind::DNA, rflp = kind == DriverKind::RFLP, standard = kind == DriverKind::STANDARD;
  const BlockTabs tabs_of = ewens_tabs(dna, rflp, standard);
  st.banner("Ewens-Watterson tests of selective neutrality", 50);
  st.announce("Testing neutrality: Ewens-Watterson tests ...");
  // Leaving here touches neither list nor filled, so chakraborty_block still knows that it has to
  // merge the haplotypes itself.
  if (!table_step(st, tabs_of.table_failure, "File 500k100.bnb not found... skipping task !\n")) return;
  st.set_start();
  st.log << "\t\tTesting neutrality (Ewens-Watterson )..."
         << "\n";
  if (st.s.NoOriginalHaplotypicInformation == 0) {
    merge_into_list(st, kind, list, tabs_of.check, tabs_of.exam_k, tabs_of.exam_m);
    filled = true;
  } else {
    // Without original haplotypic information there is nothing to compare, so every entry becomes
    // a record of its own: a count of 3 is stored as 3 and its square 9. filled is not set, since
    // these records are not merged haplotypes.
    for (const PHaploDef& e : haplo_list) {
      const float c = static_cast<float>(e.count);
      list.add(AHaplFreq(c, c * c, 0.0f, 0.0f));
    }
  }
  EW_neutrality_tests(st.s, st.out, list);
  st.elapsed(2);
}

void PopGenetics::chakraborty_block(DriverSteps& st, DriverKind kind, AHaplFreqList& list, bool& filled) {
  const bool dna = kind == DriverKind::DNA, rflp = kind == DriverKind::RFLP, standard = kind == DriverKind::STANDARD;
  const BlockTabs tabs_of = chakraborty_tabs(dna, rflp, standard);
  st.banner("Chakraborty's test of selective neutrality", 47);
  st.announce("Testing neutrality: Chakraborty's test ...");
  if (!table_step(st, tabs_of.table_failure, "File not found... skipping task !\n")) return;
  st.log << "\t\tPerforming Chakraborty's neutrality and amalgamation test ..."
         << "\n";
  if (st.s.NoOriginalHaplotypicInformation == 0) {
    // The list merged by ewens_watterson_block is reused when there is one, which saves a second
    // matrix computation and keeps the same haplotypes from being added twice.
    if (!filled) {
      merge_into_list(st, kind, list, tabs_of.check, tabs_of.exam_k, tabs_of.exam_m);
      filled = true;
    }
    Chakraborty_neutr_test(st.out, list);
  } else {
    // This overload works on the sample's own haplotype list, so records that the other block put
    // into list play no part.
    Chakraborty_neutr_test(st.out);
  }
  st.elapsed(2);
}
