// The per-sample analysis driver: header, redundancy pre-pass, blocks in their fixed order, and
// the data-preparation step.
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "engine/core/settings.h"
#include "engine/within/driver_steps.h"
#include "engine/within/hapl_freq.h"
#include "engine/within/popgenetics.h"
#include "platform/clock.h"

namespace {

// Tasks that print results under the sample header. 0x800 and 0x1000 are left out, so a run with
// only these prints no header.
constexpr int kHeaderBits = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x4000;

void refusal_R(std::ostream& out) {
  out << "Molecular diversity indices cannot be computed \n"
      << "for recessive data\n"
      << "\n";
}

void refusal_U(std::ostream& out, const char* block) {
  out << block << " cannot be computed \n"
      << "in case of genotypic data with unknown gametic phase\n\n"
      << "We hope to change it in a future release...\n"
      << "\n";
}

}  // namespace

// Runs the blocks of s.TaskNumber for one sample in a fixed order. The order matters: st,
// recessive_em, entry_count and the frequency list are shared, and later blocks rely on what the
// pre-pass and earlier blocks left there.
void PopGenetics::run_driver(settings& s, const DriverTraits& traits) {
  const bool dna = traits.kind == DriverKind::DNA;
  const bool dna_or_rflp = dna || traits.kind == DriverKind::RFLP;
  std::ostream& out = result_stream(&s);
  std::ostream& log = progress_stream();
  const int task = s.TaskNumber;

  DriverSteps st(*this, s, out, log);
  // One list and one flag serve the Ewens-Watterson, Chakraborty and Fu blocks, so that a list
  // filled by one can be used by the next.
  std::unique_ptr<AHaplFreqList> frequencies;
  bool frequencies_filled = false;
  // A stop request ends the driver at once: no later block, no data preparation.
  auto stop = [&] { return s.StopRequested != 0; };

  // Only the low byte is kept, so a setting of 256 would count as 0. This comes first because
  // recessive, the standard diversity block and the EM estimates read the member.
  recessive_em = static_cast<char>(s.RecessiveAllelesEM & 0xFF);
  // GameticPhase counts only for genotypic data; haplotypic data are treated as phased whatever it
  // holds.
  const bool unphased = profile.GenotypicData != 0 && profile.GameticPhase == 0;
  const bool recessive = recessive_em != 0;

  if ((task & kHeaderBits) && s.PrintHeaders) {
    log << "\nPopulation '" << name << "' : \n";
    const std::string rule(79, '=');
    out << "\n" << rule << "\n"
        << "== Sample : \t" << name << "\n"
        << rule << "\n\n";
  }

  // Redundancy pre-pass: haplotypes with different names at distance 0 are merged.
  const bool prepass = s.UseOriginalHaplotypicInformation != 0 && profile.GenotypicData == 0 &&
                       !(task & 0x800) && !(traits.kind == DriverKind::STANDARD && profile.DataType == FREQUENCY);
  // Bit 0x800 rules the pre-pass out, so a matrix asked for by that task covers the unmerged list.
  if (prepass) {
    if (check_data() != 0) log << "\t\t\tData are ok after check \n";
    if (traits.prepass_before_examination) traits.prepass_before_examination(s);
    log << "\t\t\tExamining mutation occurrence pattern ...\n";
    st.set_start();
    evaluate_polymorphism(s);
    st.elapsed(3);
    if (traits.prepass_after_examination) traits.prepass_after_examination(s);
    compute_distance_matrix(nullptr, &s, 0);
    // The count is saved before the merging can shrink it; the standard diversity block prints it
    // as the number of original haplotypes.
    saved_entry_count = entry_count;
    // Without a matrix (ERROR 136 already reported) nothing can be merged.
    if (DistanceMatrix) check_hapl_redond(*DistanceMatrix);
    // The merging may have changed the list, so the data are checked and examined once more.
    // Setting both flags keeps the later blocks from repeating the work.
    check_data();
    st.checked = true;
    evaluate_polymorphism(s);
    st.examined = true;
  } else {
    saved_entry_count = entry_count;
  }

  if (task & 0x1) standard_diversity_block(st, traits);
  if (stop()) return;
  if (task & 0x2) {
    if (!recessive)
      traits.molecular_diversity(st);
    else
      refusal_R(out);
  }
  if (stop()) return;
  if (task & 0x4) {
    if (!unphased)
      mismatch_block(st, traits);
    else
      refusal_U(out, "Mismatch distribution");
  }
  if (stop()) return;
  // 0x8 haplotype frequencies, 0x10 linkage disequilibrium, 0x20 Hardy-Weinberg: for every kind of data.
  if (task & 0x8) {
    if (s.PrintHeaders) st.banner("Haplotype frequencies estimation", 37);
    em_frequency_block(s, out, traits.kind);
  }
  if (stop()) return;
  if (task & 0x10) {
    st.banner("Pairwise linkage disequilibrium", 36);
    st.announce("Testing linkage disequilibrium ...");
    st.examination_step(2, 2);
    const bool rflp = traits.kind == DriverKind::RFLP;
    // Known phase is tested on the haplotypes; unknown phase goes through phen_db and needs the
    // limit on EM iterations as well.
    if (!unphased) {
      log << (rflp ? "\t\tTesting linkage disequilibrium (Haplotypic data)...\n"
                   : "\t\tTesting linkage disequilibrium (haplotypic data)...\n");
      calc_all_gam_des(out, s.MarkovChainStepsLD, s);
      log << "\t\tdone !" << std::endl;
    } else {
      log << (rflp ? "\t\tTesting linkage disequilibrium (Phenotypic data)...\n"
                   : "\t\tTesting linkage disequilibrium (phenotypic data)...\n");
      calc_all_link_dis(out, phen_db, s, s.MarkovChainStepsLD, s.MaximumNumOfIterationsEM);
      log << (traits.kind == DriverKind::STANDARD ? "\t\tdone !\n" : "\t\tdone !") << std::endl;
    }
  }
  if (stop()) return;
  if (task & 0x20) {
    st.banner("Hardy-Weinberg equilibrium", 31);
    st.announce("Testing Hardy-Weinberg equilibrium ...");
    log << (traits.kind == DriverKind::STANDARD ? "Testing Hardy-Weinberg equilibrium ..."
                                                : "\t\tTesting Hardy-Weinberg equilibrium ...\n");
    make_all_hw(out, phen_db, s.MarkovChainStepsHW, s);
    log << (dna ? "\t\tdone !\n" : "\t\tdone !") << std::endl;
  }
  if (stop()) return;

  if (task & 0x800) {
    st.announce("Computing matrix of inter-haplotypic distances ...");
    log << "\t\tComputing matrix of inter-haplotypic distances ...\n";
    // No pre-pass runs with this bit, so both steps do their work here unless an earlier block has
    // done it.
    st.check_step(3);
    st.examination_step(3, dna ? 2 : 3);
    // The matrix file's name is formed; no matrix file is written (the stream stays closed).
    DistanceFileName = get_small_name() + ".dis";
    if (s.ComputeConventionalFST) {
      compute_dist_mat_for_conventional_FST(std::ofstream(), &s);
    } else {
      const int scale = traits.matrix_parameters ? traits.matrix_parameters(s) : 0;
      compute_distance_matrix(nullptr, &s, scale);
    }
    if (!dna) log << "\t\tdone!" << std::endl;
  }
  if (stop()) return;

  auto ewens_watterson = [&]() {
    // The list is made even when bit 0x80 is off, because the Chakraborty and Fu blocks
    // dereference it. ewens_watterson must therefore run before them. Making it here sizes it by
    // the entry_count that the earlier steps left.
    frequencies = std::make_unique<AHaplFreqList>(entry_count);
    if (task & 0x80) {
      if (!unphased) {
        ewens_watterson_block(st, traits.kind, *frequencies, frequencies_filled);
      } else {
        refusal_U(out, dna ? "Ewens-Watterson tests" : "Ewens-Watterson test");
      }
    }
  };
  auto chakraborty = [&]() {
    if (task & 0x100) {
      if (!unphased) {
        chakraborty_block(st, traits.kind, *frequencies, frequencies_filled);
      } else {
        refusal_U(out, "Chakraborty's test");
      }
    }
  };

  if (dna_or_rflp) {
    if (task & 0x40) {
      if (!unphased) {
        // A false result ends the driver, including the data preparation at the end.
        if (!tajima_block(st, traits.kind)) return;
      } else {
        refusal_U(out, "Tajima's test");
      }
    }
    if (stop()) return;
    ewens_watterson();
    if (stop()) return;
    chakraborty();
    if (stop()) return;
    if (task & 0x4000) {
      if (!unphased) {
        if (!fu_block(st, traits.kind, *frequencies, frequencies_filled)) return;
      } else {
        refusal_U(out, "Fu's Fs test");
      }
    }
    if (stop()) return;
  } else {
    const bool standard = traits.kind == DriverKind::STANDARD;
    // These data kinds get the refusals for Tajima and Fu first and the two computed tests
    // afterwards. No phase is asked for, since the answer is the same.
    if (task & 0x40) {
      st.banner("Tajima's test of selective neutrality", 42);
      out << (standard ? "\n\nTajima's test is not possible for standard data type\n\n"
                       : "\n\n Tajima's test is not possible for Microsatellite data\n\n")
          << std::endl;
    }
    if (task & 0x4000) {
      st.banner("Fu's Fs test of selective neutrality", 42);
      out << (standard ? "\nFu's Fs test is not possible for standard data type\n\n"
                       : "\n\n Fu's Fs test is not possible for Microsatellite data\n\n")
          << std::endl;
    }
    ewens_watterson();
    if (stop()) return;
    chakraborty();
    if (stop()) return;
  }

  // An equality, not a bit test: 0x1001, for example, does not prepare data. The blanks are made
  // before the allele vectors are built.
  if (task == 0x1000) {
    make_all_blanks(profile.LocusSeparator);
    build_allele_vectors(profile.LocusSeparator);
  }
}
