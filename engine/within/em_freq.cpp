// Haplotype frequencies: EM estimates from genotypes of unknown phase (random starts, parametric
// bootstrap, sub-haplotypes of one or two loci) and counting estimates from known haplotypes.
#include <cfloat>
#include <cmath>
#include <iomanip>
#include <limits>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "engine/core/settings.h"
#include "engine/data/allele_db.h"
#include "engine/within/popgenetics.h"
#include "platform/format.h"

namespace {

// Starting value for the best likelihood: the first start with a larger value replaces it, while a
// NaN fails the comparison and does not.
constexpr float kNoLikelihood = -FLT_MAX;

// The summary lines of an estimate; the bootstrap line only when replicates is given.
void write_em_summary(std::ostream& out, float n, int starts, const int* replicates, int improvements, float epsilon,
                      float lnL) {
  out << "No. of gene copies in sample                : " << n << "\n"
      << "No. of random initial conditions for EM     : " << starts << "\n";
  if (replicates != nullptr) {
    if (*replicates)
      out << "No. of bootstrap replicates                 : " << *replicates << "\n";
    else
      out << "No bootstrap confidence interval estimation"
          << "\n";
  }
  out << "No. of different maximum likelihoods found  : " << improvements << "\n";
  out.setf(std::ios::scientific);
  out << "Epsilon value for stopping iterations       : " << epsilon << "\n";
  out.setf(std::ios::fixed);
  out << "Logarithm of the sample maximum-likelihood  : ";
  if (std::isnan(lnL))
    out << fmt::kNotComputed;
  else
    out << lnL;
  out << "\n";
}

}  // namespace

// Runs the EM from several random starts and leaves the frequencies of the best one in hapl.
// Returns its log-likelihood, or NaN after a stop request or when no start gave a usable value.
// improvements counts how often the best was beaten, the first time included: starts ending at
// -120, -118, -119 and -117 give 3.
float Population::calc_ML_hapl_freq(TPhenDB& phen, TPopHaploDB& hapl, settings& s, int& improvements,
                                    const int& compact, const int& starts, const int& max_steps) {
  constexpr float kNotComputed = std::numeric_limits<float>::quiet_NaN();
  improvements = 0;
  if (s.StopRequested) return kNotComputed;
  // Building the genotypes fills hapl from phen, so it comes before the optional compaction, and
  // the size is read after both.
  phen.check_pheno_redundancy();
  phen.build_all_genotypes(hapl, allele_db, static_cast<unsigned char>(recessive_em));
  if (compact) hapl.compact(allele_db, profile.MissingData);

  float best = kNoLikelihood;
  float last = 0.0f;
  const std::size_t n = static_cast<std::size_t>(hapl.size());
  std::vector<float> kept_freq(n + 2, 0.0f), kept_prev(n + 2, 0.0f);
  // Progress weight of one start, e to the number of loci: 5 loci give about 148. An empty
  // database counts as 0 and is not indexed.
  const float work = hapl.size() > 0 ? static_cast<float>(std::exp(static_cast<double>(hapl[0].nb_loci()))) : 0.0f;
  for (int r = 1; r <= starts; ++r) {
    hapl.assign_rand_init_freq(1000);
    for (int i = 0; i < max_steps; ++i) {
      // One EM iteration: the genotypes are updated from the current haplotype frequencies, then
      // the frequencies from the genotypes, so the two calls keep this order.
      phen.update_genotypes();
      phen.update_hapl_freq(hapl);
      if (hapl.convergence(s.EpsilonValue)) break;
      // After a start that ended below the best, a slow start is given up.
      if (last < best && i > 200) break;
    }
    // Until this line last holds the likelihood of the previous start, which the test in the loop
    // relies on. With a best of -118 and a previous start at -119, this start ends at the latest
    // after its update with i = 201.
    last = static_cast<float>(phen.calc_ln_likelihood());
    if (last > best) {
      for (std::size_t h = 0; h < n; ++h) {
        kept_freq[h] = hapl[static_cast<int>(h)].freq;
        kept_prev[h] = hapl[static_cast<int>(h)].prev_freq;
      }
      ++improvements;
      best = last;
    }
    s.WorkDone += work;
    s.print_message();
    // A stop leaves hapl with the frequencies of the start just run, not with the best ones.
    if (s.StopRequested) return kNotComputed;
  }
  // Without any start better than the sentinel the last start's frequencies stay.
  if (improvements == 0) return kNotComputed;
  for (std::size_t h = 0; h < n; ++h) {
    hapl[static_cast<int>(h)].freq = kept_freq[h];
    hapl[static_cast<int>(h)].prev_freq = kept_prev[h];
  }
  return best;
}

// Parametric bootstrap: each round draws a sample of N individuals from the frequencies in hapl,
// estimates them anew into local, and adds the result to the sums in hapl. The estimates must be
// in hapl before the call, and calc_sd turns the sums into standard deviations at the end.
void Population::calc_sd_hapl_freq(TPhenDB& phen, TPopHaploDB& hapl, settings& s, const int& replicates,
                                   const int& max_steps) {
  TPopHaploDB local;
  const int N = phen.nb_individuals();
  for (int r = 0; r < replicates; ++r) {
    TPhenDB sample(N, hapl);
    // local serves all rounds, so what the last one left is cleaned out before the next estimate.
    local.cleanDB(2.0f);
    sample.convert_freq_to_real();
    int improvements = 0;
    calc_ML_hapl_freq(sample, local, s, improvements, 0, s.NumInitCondBootstrapEM, max_steps);
    hapl.sums_hapl_frequencies(local, 1e-7f);
  }
  hapl.calc_sd(replicates);
  local.cleanDB(2.0f);
}

// subset holds the number of loci followed by their zero-based indexes, one or two of them. {2, 0,
// 3} is printed as the pair ( 1 , 4 ). The estimate works on temp and local, so the caller's phen
// is only read.
void Population::calc_subset_hapl_freq(std::ostream& out, const int* subset, const TPhenDB& phen, settings& s,
                                       const int& starts, const int& replicates, const int& max_steps) {
  TPhenDB temp;
  temp.create_temp_PhenDB(subset, phen);
  TPopHaploDB local;
  int improvements = 0;
  const float lnL = calc_ML_hapl_freq(temp, local, s, improvements, 0, starts, max_steps);
  calc_sd_hapl_freq(temp, local, s, replicates, max_steps);

  out << "Allele frequencies for ";
  if (subset[0] == 2)
    out << "the pair of loci( " << subset[1] + 1 << " , " << subset[2] + 1 << " )"
        << "\n";
  else
    out << "the locus " << subset[1] + 1;
  out << "\n\n";
  write_em_summary(out, sample_size, starts, &replicates, improvements, s.EpsilonValue, lnL);
  local.print(out, 1, s.FrequencyThreshold);
  out << "\n\n";
  temp.destroy();
  local.cleanDB(2.0f);
}

namespace {

// The loci are counted on the first individual. An empty database or a null chromosome gives 0, so
// the loops over loci and pairs do not run.
int loci_of(const TPhenDB& phen) { return phen.size() > 0 && phen[0].chrom1 ? phen[0].chrom1->nb_loci() : 0; }

}  // namespace

// Takes the pairs below the diagonal, L * (L - 1) / 2 of them, so 4 loci give 6. The smaller index
// goes first in subset.
void Population::calc_all_pairs(std::ostream& out, const TPhenDB& phen, settings& s, const int& starts,
                                const int& replicates, const int& max_steps) {
  const int L = loci_of(phen);
  for (int i = 0; i < L; ++i)
    for (int j = 0; j < i; ++j) {
      const int subset[3] = {2, j, i};
      calc_subset_hapl_freq(out, subset, phen, s, starts, replicates, max_steps);
    }
}

void Population::calc_all_sites(std::ostream& out, const TPhenDB& phen, settings& s, const int& starts,
                                const int& replicates, const int& max_steps) {
  const int L = loci_of(phen);
  for (int i = 0; i < L; ++i) {
    const int subset[2] = {1, i};
    calc_subset_hapl_freq(out, subset, phen, s, starts, replicates, max_steps);
  }
}

namespace {

// Counts of keys in order of first appearance, with the haplotype entry of each first occurrence.
template <class Key, class Hash = std::hash<Key>>
class OrderedCounts {
public:
  void add(const Key& key, double count, const PHaploDef* entry) {
    // The next free position is offered as the index. If the key is known, emplace changes nothing
    // and returns the old entry: A with 2, B with 3 and A with 1 give counts {3, 3} at positions 0
    // and 1.
    const auto [it, fresh] = index_.emplace(key, counts.size());
    if (fresh) {
      counts.push_back(0.0);
      first.push_back(entry);
    }
    counts[it->second] += count;
  }
  // The sum of the counts; false after ERROR 170 when it is not positive.
  bool total(double& t) const {
    t = 0.0;
    for (double c : counts) t += c;
    if (t > 0.0) return true;
    E.error(ERROR, "PopGenetics::calc_hapl_dat_hapl_freq()", Msg::zero_haplotype_frequency_sum);
    return false;
  }
  // counts and first run in parallel, and index_ maps a key to its position in both. first points
  // into the caller's list, which must not change while the object is in use.
  std::vector<double> counts;
  std::vector<const PHaploDef*> first;

private:
  std::unordered_map<Key, std::size_t, Hash> index_;
};

}  // namespace

// Counts known haplotypes and prints their frequencies, to the result stream or, without one, to
// the progress stream. With ComputeAllSubHaplotypesEM set, allele frequencies per locus follow,
// except for frequency data, which stop after the heading.
void PopGenetics::calc_hapl_dat_hapl_freq(settings& s) {
  std::ostream& out = s.ResultStream ? *s.ResultStream : progress_stream();
  const bool frequency_data = profile.DataType == FREQUENCY;
  // Distinct haplotypes: by identifier for frequency data, else by their alleles.
  OrderedCounts<std::string> by_id;
  OrderedCounts<CompactAlleles, CompactAlleles::Hash> by_alleles;
  for (const PHaploDef& e : haplo_list) {
    if (e.hapl == nullptr) continue;
    if (frequency_data)
      by_id.add(e.hapl->id, e.count, &e);
    else
      by_alleles.add(e.hapl->alleles, e.count, &e);
  }
  const std::vector<double>& counts = frequency_data ? by_id.counts : by_alleles.counts;
  const std::vector<const PHaploDef*>& first = frequency_data ? by_id.first : by_alleles.first;
  double total = 0.0;
  if (!(frequency_data ? by_id.total(total) : by_alleles.total(total))) return;
  // sqrt(n - 1), held at 1 or more. One gene copy gives 0 and an empty sample NaN; the negated
  // test catches both, so row never divides by them.
  double q = std::sqrt(static_cast<double>(sample_size) - 1.0);
  if (!(q >= 1.0)) q = 1.0;
  const auto row_flags = std::ios::fixed | std::ios::showpoint | std::ios::right;
  // Row number, frequency and standard deviation of a count.
  auto row = [&](std::size_t k, double count, double of) {
    // Binomial standard deviation: a count of 5 out of 20 with 20 gene copies gives p = 0.25 and
    // sqrt(0.1875) / sqrt(19), about 0.0993.
    const double p = count / of;
    out << std::setw(5) << k + 1 << std::setw(10) << static_cast<float>(p) << std::setw(10)
        << static_cast<float>(std::sqrt(p * (1.0 - p)) / q);
  };

  out << "\nHaplotype database content:\n"
      << "\n";
  out << std::setw(5) << "No." << std::setw(10) << "Freq." << std::setw(10) << "s.d."
      << (frequency_data ? "    Ext ID:" : "    Haplotype:") << "\n";
  out.setf(row_flags);
  for (std::size_t k = 0; k < first.size(); ++k) {
    row(k, counts[k], total);
    out << "    " << (frequency_data ? first[k]->hapl->id : first[k]->hapl->data) << "\n";
  }

  if (!s.ComputeAllSubHaplotypesEM) return;
  out << "\nAllele Data base content:\n"
      << "\n";
  if (frequency_data) return;
  const int L = first_entry_loci();
  if (profile.DataType == DNA) out << "Site#\tStates\tState frequencies\n"
                                   << "=====\t======\t=================\n";
  for (int l = 0; l < L; ++l) {
    // Alleles are told apart by pointer. A null allele is a key as well and is printed with an
    // empty name; haplotypes too short to reach locus l are left out.
    OrderedCounts<const TAllele*> alleles;
    for (const PHaploDef& e : haplo_list)
      if (e.hapl != nullptr && static_cast<int>(e.hapl->alleles.size()) > l)
        alleles.add(e.hapl->alleles[static_cast<std::size_t>(l)], e.count, &e);
    double locus_total = 0.0;
    // A locus without a positive sum ends the whole listing, not just its own part.
    if (!alleles.total(locus_total)) return;
    auto name = [&](std::size_t k) {
      const TAllele* a = alleles.first[k]->hapl->alleles[static_cast<std::size_t>(l)];
      return a != nullptr ? a->name.str() : std::string();
    };
    if (profile.DataType == DNA) {
      out << std::setw(5) << l + 1 << "\t" << alleles.counts.size() << "\t";
      out.precision(4);
      out.setf(row_flags);
      for (std::size_t k = 0; k < alleles.counts.size(); ++k)
        out << name(k) << " : " << static_cast<float>(alleles.counts[k] / locus_total) << "\t";
      out << "\n";
      continue;
    }
    out << "\nAlleles for the locus " << l << ":\n"
        << "\n";
    out << std::setw(5) << "No." << std::setw(10) << "Freq." << std::setw(10) << "s.d."
        << "  Allele:"
        << "\n";
    out.setf(row_flags);
    for (std::size_t k = 0; k < alleles.counts.size(); ++k) {
      row(k, alleles.counts[k], locus_total);
      out << "   " << name(k) << "\n";
    }
  }
}

// Known phase is a matter of counting and returns early; unknown phase goes through the EM, in up
// to three parts, each with its own switch: all loci together, pairs of loci and single loci.
void PopGenetics::em_frequency_block(settings& s, std::ostream& out, DriverKind kind) {
  std::ostream& log = progress_stream();
  auto announce = [&](const char* text) {
    s.CurrentTask = text;
    s.print_message();
  };
  const bool unphased = profile.GenotypicData != 0 && profile.GameticPhase == 0;
  if (!unphased) {
    // Task, log and end texts of the counting path. They differ between the drivers in wording,
    // blanks and line ends, so joining them would change what is printed.
    struct Texts {
      const char *task, *log, *done;
    };
    const Texts t = kind == DriverKind::DNA    ? Texts{"Computing haplotype frequencies ... \n",
                                                    "\t\tComputing haplotype frequencies ...\n", "\t\tdone !"}
                    : kind == DriverKind::RFLP ? Texts{"Computing  haplotype frequencies ...\n",
                                                       "\t\tComputing  haplotype frequencies ...\n", "\t\tdone!"}
                    : kind == DriverKind::MICROSAT
                        ? Texts{"Computing haplotype frequencies ... ", "\t\tComputing haplotype frequencies ...\n",
                                "\t\tdone!"}
                        : Texts{"Computing ML haplotype frequencies ... ", "\t\tComputing haplotype frequencies ...\n",
                                "\t\tdone!"};
    announce(t.task);
    log << t.log;
    calc_hapl_dat_hapl_freq(s);
    log << t.done << std::endl;
    return;
  }

  announce("Computing ML haplotype frequencies ...");
  // One stream for every EM start and bootstrap replicate of the block.
  long seed = analysis_seed();
  ran3(&seed);
  const bool standard = kind == DriverKind::STANDARD;
  if (s.ComputeMultiLocusEM) {
    int improvements = 0;
    const float lnL = calc_ML_hapl_freq(phen_db, hapl_db, s, improvements, s.CompactHaplotypeDataBaseEM,
                                        s.InitialConditionsEM, 10000);
    if (s.PrintHeaders) {
      log << "\t\tComputing ML haplotype frequencies using the EM algorithm...\n";
      write_em_summary(out, sample_size, s.InitialConditionsEM, nullptr, improvements, s.EpsilonValue, lnL);
      log << "\t\tdone." << std::endl;
    }
    if (s.NumBootstrapReplicatesEM) {
      out << "No. of bootstraps for generating s.d.'s      : " << s.NumBootstrapReplicatesEM << "\n";
      announce("Computing ML hapl. freq. standard deviations ...");
      log << "\t\tComputing ML haplotype frequencies standard deviations ...\n";
      // Needs the estimates just made in hapl_db and adds the deviations to them, so it stands
      // between the estimate and the printing.
      calc_sd_hapl_freq(phen_db, hapl_db, s, s.NumBootstrapReplicatesEM, s.MaximumNumOfIterationsEM);
      log << "\t\tdone !" << std::endl;
    } else {
      out << "Standard deviations not computed "
          << "\n";
    }
    hapl_db.print(out, 1, s.FrequencyThreshold);
  }
  const std::string stars(61, '*');
  if (s.ComputeAllSubHaplotypesEM) {
    announce("Computing bi-locus haplotype ML frequencies ...");
    out << " \n \n" << stars << " \n\nBi-locus ML haplotype frequencies : \n\n";
    if (!standard) out << "(" << s.NumBootstrapReplicatesEM << " bootstrap replicates)" << std::endl;
    log << "\t\tAnalyzing all pairs of loci...\n";
    // The pairs are estimated in databases of their own, so hapl_db keeps the multi-locus
    // estimate.
    calc_all_pairs(out, phen_db, s, s.InitialConditionsEM, s.NumBootstrapReplicatesEM, s.MaximumNumOfIterationsEM);
    log << "\t\tdone !" << std::endl;
  }
  if (s.ComputeMonoLocusEM) {
    out << " \n \n" << stars;
    if (standard) out << std::endl;
    out << " \n\nMono-locus ML haplotype frequencies : \n\n";
    if (kind == DriverKind::RFLP) out << std::endl;
    if (!standard) out << "(" << s.NumBootstrapReplicatesEM << " bootstrap replicates)" << std::endl;
    log << "\t\tAnalyzing all loci...\n";
    calc_all_sites(out, phen_db, s, s.InitialConditionsEM, s.NumBootstrapReplicatesEM, s.MaximumNumOfIterationsEM);
    log << "\t\tdone !" << std::endl;
  }
}
