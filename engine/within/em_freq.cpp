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
#include "engine/data/popgenetics.h"
#include "platform/format.h"

namespace {

constexpr float kNoLikelihood = -FLT_MAX;

// A log-likelihood, or the "not computed" text.
void write_likelihood(std::ostream& out, float lnL) {
  if (std::isnan(lnL))
    out << fmt::kNotComputed;
  else
    out << lnL;
}

}  // namespace

float Population::calc_ML_hapl_freq(TPhenDB& phen, TPopHaploDB& hapl, settings& s, int& improvements,
                                    const int& compact, const int& starts, const int& max_steps) {
  constexpr float kNotComputed = std::numeric_limits<float>::quiet_NaN();
  improvements = 0;
  if (s.StopRequested) return kNotComputed;
  phen.check_pheno_redundancy();
  phen.build_all_genotypes(hapl, allele_db, static_cast<unsigned char>(recessive_em));
  if (compact) hapl.compact(allele_db, profile.MissingData);

  float best = kNoLikelihood;
  float last = 0.0f;
  const std::size_t n = static_cast<std::size_t>(hapl.size());
  std::vector<float> kept_freq(n + 2, 0.0f), kept_prev(n + 2, 0.0f);
  const float work = hapl.size() > 0 ? static_cast<float>(std::exp(static_cast<double>(hapl[0].nb_loci()))) : 0.0f;
  for (int r = 1; r <= starts; ++r) {
    hapl.assign_rand_init_freq(1000);
    for (int i = 0; i < max_steps; ++i) {
      phen.update_genotypes();
      phen.update_hapl_freq(hapl);
      if (hapl.convergence(s.EpsilonValue)) break;
      // After a start that ended below the best, a slow start is given up.
      if (last < best && i > 200) break;
    }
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

void Population::calc_sd_hapl_freq(TPhenDB& phen, TPopHaploDB& hapl, settings& s, const int& replicates,
                                   const int& max_steps) {
  TPopHaploDB local;
  const int N = phen.nb_individuals();
  for (int r = 0; r < replicates; ++r) {
    TPhenDB sample(N, hapl);
    local.cleanDB(2.0f);
    sample.convert_freq_to_real();
    int improvements = 0;
    calc_ML_hapl_freq(sample, local, s, improvements, 0, s.NumInitCondBootstrapEM, max_steps);
    hapl.sums_hapl_frequencies(local, 1e-7f);
  }
  hapl.calc_sd(replicates);
  local.cleanDB(2.0f);
}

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
  out << "\n\nNo. of gene copies in sample                : " << sample_size << "\n"
      << "No. of random initial conditions for EM     : " << starts << "\n";
  if (replicates)
    out << "No. of bootstrap replicates                 : " << replicates << "\n";
  else
    out << "No bootstrap confidence interval estimation"
        << "\n";
  out << "No. of different maximum likelihoods found  : " << improvements << "\n";
  out.setf(std::ios::scientific);
  out << "Epsilon value for stopping iterations       : " << s.EpsilonValue << "\n";
  out.setf(std::ios::fixed);
  out << "Logarithm of the sample maximum-likelihood  : ";
  write_likelihood(out, lnL);
  out << "\n";
  local.print(out, 1, s.FrequencyThreshold);
  out << "\n\n";
  temp.destroy();
  local.cleanDB(2.0f);
}

namespace {

int loci_of(const TPhenDB& phen) { return phen.size() > 0 && phen[0].chrom1 ? phen[0].chrom1->nb_loci() : 0; }

}  // namespace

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

void PopGenetics::calc_hapl_dat_hapl_freq(settings& s) {
  std::ostream& out = s.ResultStream ? *s.ResultStream : progress_stream();
  // Distinct haplotypes in order of first appearance, each represented by its first entry.
  std::vector<const PHaploDef*> first;
  std::vector<double> counts;
  std::unordered_map<std::string, std::size_t> by_id;
  for (const PHaploDef& e : haplo_list) {
    if (e.hapl == nullptr) continue;
    std::size_t k = first.size();
    if (profile.DataType == FREQUENCY) {
      const auto it = by_id.emplace(e.hapl->id, first.size()).first;
      k = it->second;
    } else {
      for (std::size_t j = 0; j < first.size(); ++j)
        if (first[j]->hapl->alleles == e.hapl->alleles) {
          k = j;
          break;
        }
    }
    if (k == first.size()) {
      first.push_back(&e);
      counts.push_back(0.0);
    }
    counts[k] += e.count;
  }
  double total = 0.0;
  for (double c : counts) total += c;
  if (!(total > 0.0)) {
    E.error(ERROR, "PopGenetics::calc_hapl_dat_hapl_freq()", 170);
    return;
  }
  double q = std::sqrt(static_cast<double>(sample_size) - 1.0);
  if (!(q >= 1.0)) q = 1.0;
  auto sd_of = [&](double p) { return std::sqrt(p * (1.0 - p)) / q; };
  const auto row_flags = std::ios::fixed | std::ios::showpoint | std::ios::right;

  out << "\nHaplotype database content:\n"
      << "\n";
  const bool frequency_data = profile.DataType == FREQUENCY;
  out << std::setw(5) << "No." << std::setw(10) << "Freq." << std::setw(10) << "s.d."
      << (frequency_data ? "    Ext ID:" : "    Haplotype:") << "\n";
  out.setf(row_flags);
  for (std::size_t k = 0; k < first.size(); ++k) {
    const double p = counts[k] / total;
    out << std::setw(5) << k + 1 << std::setw(10) << static_cast<float>(p) << std::setw(10)
        << static_cast<float>(sd_of(p)) << "    " << (frequency_data ? first[k]->hapl->id : first[k]->hapl->data)
        << "\n";
  }

  if (!s.ComputeAllSubHaplotypesEM) return;
  out << "\nAllele Data base content:\n"
      << "\n";
  if (frequency_data) return;
  const int L = first_entry_loci();
  if (profile.DataType == DNA) out << "Site#\tStates\tState frequencies\n"
                                   << "=====\t======\t=================\n";
  for (int l = 0; l < L; ++l) {
    std::vector<const TAllele*> alleles;
    std::vector<double> allele_counts;
    for (const PHaploDef& e : haplo_list) {
      if (e.hapl == nullptr || static_cast<int>(e.hapl->alleles.size()) <= l) continue;
      const TAllele* a = e.hapl->alleles[static_cast<std::size_t>(l)];
      std::size_t k = 0;
      while (k < alleles.size() && alleles[k] != a) ++k;
      if (k == alleles.size()) {
        alleles.push_back(a);
        allele_counts.push_back(0.0);
      }
      allele_counts[k] += e.count;
    }
    double locus_total = 0.0;
    for (double c : allele_counts) locus_total += c;
    if (!(locus_total > 0.0)) {
      E.error(ERROR, "PopGenetics::calc_hapl_dat_hapl_freq()", 170);
      return;
    }
    auto name = [](const TAllele* a) { return a != nullptr ? a->name : std::string(); };
    if (profile.DataType == DNA) {
      out << std::setw(5) << l + 1 << "\t" << alleles.size() << "\t";
      out.precision(4);
      out.setf(row_flags);
      for (std::size_t k = 0; k < alleles.size(); ++k)
        out << name(alleles[k]) << " : " << static_cast<float>(allele_counts[k] / locus_total) << "\t";
      out << "\n";
      continue;
    }
    out << "\nAlleles for the locus " << l << ":\n"
        << "\n";
    out << std::setw(5) << "No." << std::setw(10) << "Freq." << std::setw(10) << "s.d."
        << "  Allele:"
        << "\n";
    out.setf(row_flags);
    for (std::size_t k = 0; k < alleles.size(); ++k) {
      const double p = allele_counts[k] / locus_total;
      out << std::setw(5) << k + 1 << std::setw(10) << static_cast<float>(p) << std::setw(10)
          << static_cast<float>(sd_of(p)) << "   " << name(alleles[k]) << "\n";
    }
  }
}

void PopGenetics::em_frequency_block(settings& s, std::ostream& out, DriverKind kind) {
  std::ostream& log = progress_stream();
  auto announce = [&](const char* text) {
    s.CurrentTask = text;
    s.print_message();
  };
  const bool unphased = profile.GenotypicData != 0 && profile.GameticPhase == 0;
  if (!unphased) {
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
      out << "No. of gene copies in sample                : " << sample_size << "\n"
          << "No. of random initial conditions for EM     : " << s.InitialConditionsEM << "\n"
          << "No. of different maximum likelihoods found  : " << improvements << "\n";
      out.setf(std::ios::scientific);
      out << "Epsilon value for stopping iterations       : " << s.EpsilonValue << "\n";
      out.setf(std::ios::fixed);
      out << "Logarithm of the sample maximum-likelihood  : ";
      write_likelihood(out, lnL);
      out << "\n";
      log << "\t\tdone." << std::endl;
    }
    if (s.NumBootstrapReplicatesEM) {
      out << "No. of bootstraps for generating s.d.'s      : " << s.NumBootstrapReplicatesEM << "\n";
      announce("Computing ML hapl. freq. standard deviations ...");
      log << "\t\tComputing ML haplotype frequencies standard deviations ...\n";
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
