// The per-sample analysis driver: header, redundancy pre-pass, blocks in their fixed order, and
// the data-preparation step.
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "engine/core/settings.h"
#include "engine/data/popgenetics.h"
#include "engine/within/block_banner.h"
#include "engine/within/hapl_freq.h"
#include "platform/clock.h"

namespace {

constexpr int kHeaderBits = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x4000;

std::string tabs(int k) { return std::string(static_cast<std::size_t>(k), '\t'); }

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

void PopGenetics::run_driver(settings& s, const DriverTraits& traits) {
  const bool dna = traits.kind == DriverKind::DNA;
  const bool dna_or_rflp = dna || traits.kind == DriverKind::RFLP;
  std::ostream null_stream(nullptr);
  std::ostream& out = s.ResultStream ? *s.ResultStream : null_stream;
  std::ostream& log = progress_stream();
  const int task = s.TaskNumber;

  bool checked = false;
  bool examined = false;
  long start = platform::clock_ms();
  std::unique_ptr<AHaplFreqList> frequencies;

  auto announce = [&](const char* text) {
    s.CurrentTask = text;
    s.print_message();
  };
  auto check_step = [&](int k) {
    if (!checked && check_data() != 0) log << tabs(k) << "Data are ok after check \n";
    checked = true;
  };
  auto examination_step = [&](int k, int m) {
    if (examined) return;
    log << tabs(k) << "Examining mutation occurrence pattern ...\n";
    start = platform::clock_ms();
    evaluate_polymorphism(s);
    examined = true;
    log << tabs(m) << "done ! (" << platform::clock_ms() - start << " ms)\n";
  };

  recessive_em = static_cast<char>(s.RecessiveAllelesEM & 0xFF);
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
  if (prepass) {
    if (!checked && check_data() != 0) log << "\t\t\tData are ok after check \n";
    if (traits.prepass_before_examination) traits.prepass_before_examination(s);
    if (!examined) {
      log << "\t\t\tExamining mutation occurrence pattern ...\n";
      start = platform::clock_ms();
      evaluate_polymorphism(s);
      log << "\t\t\tdone ! (" << platform::clock_ms() - start << " ms)\n";
    }
    if (traits.prepass_after_examination) traits.prepass_after_examination(s);
    compute_distance_matrix(nullptr, &s, 0);
    saved_entry_count = entry_count;
    // Without a matrix (ERROR 136 already reported) nothing can be merged.
    if (DistanceMatrix) check_hapl_redond(*DistanceMatrix);
    check_data();
    checked = true;
    evaluate_polymorphism(s);
    examined = true;
  } else {
    saved_entry_count = entry_count;
  }

  // 0x1 standard diversity indices: content of a later step (recessive data get its own refusal).
  if (task & 0x1) {
  }
  if (task & 0x2) {
    if (!recessive) {
      // Molecular diversity indices: content of a later step.
    } else {
      refusal_R(out);
    }
  }
  if (task & 0x4) {
    if (!unphased) {
      // Mismatch distribution: content of a later step.
    } else {
      refusal_U(out, "Mismatch distribution");
    }
  }
  // 0x8 haplotype frequencies, 0x10 linkage disequilibrium, 0x20 Hardy-Weinberg: for every kind of data.
  if (task & 0x8) {
    if (s.PrintHeaders) write_block_banner(out, 37, "Haplotype frequencies estimation", name);
    em_frequency_block(s, out, traits.kind);
  }
  if (task & 0x10) {
    write_block_banner(out, 36, "Pairwise linkage disequilibrium", name);
    announce("Testing linkage disequilibrium ...");
    examination_step(2, 2);
    const bool rflp = traits.kind == DriverKind::RFLP;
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
  if (task & 0x20) {
    write_block_banner(out, 31, "Hardy-Weinberg equilibrium", name);
    announce("Testing Hardy-Weinberg equilibrium ...");
    log << (traits.kind == DriverKind::STANDARD ? "Testing Hardy-Weinberg equilibrium ..."
                                                : "\t\tTesting Hardy-Weinberg equilibrium ...\n");
    make_all_hw(out, phen_db, s.MarkovChainStepsHW, s);
    log << (dna ? "\t\tdone !\n" : "\t\tdone !") << std::endl;
  }

  if (task & 0x800) {
    announce("Computing matrix of inter-haplotypic distances ...");
    log << "\t\tComputing matrix of inter-haplotypic distances ...\n";
    check_step(3);
    examination_step(3, dna ? 2 : 3);
    if (s.ComputeConventionalFST) {
      compute_dist_mat_for_conventional_FST(std::ofstream(), &s);
    } else {
      const int scale = traits.matrix_parameters ? traits.matrix_parameters(s) : 0;
      compute_distance_matrix(nullptr, &s, scale);
    }
    if (!dna) log << "\t\tdone!" << std::endl;
  }

  auto ewens_watterson = [&]() {
    frequencies = std::make_unique<AHaplFreqList>(entry_count);
    if (task & 0x80) {
      if (!unphased) {
        // Ewens-Watterson tests: content of a later step (fills the frequency list).
      } else {
        refusal_U(out, dna ? "Ewens-Watterson tests" : "Ewens-Watterson test");
      }
    }
  };
  auto chakraborty = [&]() {
    if (task & 0x100) {
      if (!unphased) {
        // Chakraborty's test: content of a later step.
      } else {
        refusal_U(out, "Chakraborty's test");
      }
    }
  };

  if (dna_or_rflp) {
    if (task & 0x40) {
      if (!unphased) {
        // Tajima's test with coalescent simulations: content of a later step.
      } else {
        refusal_U(out, "Tajima's test");
      }
    }
    ewens_watterson();
    chakraborty();
    if (task & 0x4000) {
      if (!unphased) {
        // Fu's Fs test with coalescent simulations: content of a later step.
      } else {
        refusal_U(out, "Fu's Fs test");
      }
    }
  } else {
    // 0x40 and 0x4000: their refusal texts after the banner are content of a later step.
    if (task & 0x40) {
    }
    if (task & 0x4000) {
    }
    ewens_watterson();
    chakraborty();
  }

  if (task == 0x1000) {
    make_all_blanks(profile.LocusSeparator);
    build_allele_vectors(profile.LocusSeparator);
  }
}
