// Tajima's and Fu's Fs tests of the DNA and RFLP drivers (blocks 0x40 and 0x4000): the observed
// statistic and its null distribution over samples simulated under the neutral coalescent.
#include <cmath>
#include <limits>
#include <ostream>
#include <type_traits>

#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "engine/core/settings.h"
#include "engine/data/haplodef.h"
#include "engine/within/driver_steps.h"
#include "engine/within/hapl_freq.h"
#include "engine/within/popul_dna.h"
#include "engine/within/popul_rflp.h"
#include "platform/clock.h"

namespace {

// Sums of one simulation loop: replicates used, those whose statistic is at most the observed
// one, the simulated theta and the second quantity (D, or k for Fu) with their squares, and Fu's
// seven phase times.
struct NullSums {
  int used = 0;
  int at_most = 0;
  double theta = 0.0, theta2 = 0.0;
  double value = 0.0, value2 = 0.0;
  // Filled by lap in the order of the labels that fu_block prints; stays at 0 for Tajima's test,
  // which takes no times.
  long ms[7] = {};
};

// Selects the theta estimator, the summed second quantity and the statistic compared with the
// observed one.
enum class Statistic { TAJIMA, FU };

// Mean and s.d. of a summed quantity; the s.d. is not computed for one replicate, and 0 for a
// variance rounded below 0 (with WARNING 180).
void moments(const NullSums& n, double sum, double sum2, const char* who, double& mean, double& sd) {
  // used must be above 0, which null_summary checks before calling. For the values 1, 2, 3 the
  // sums are 6 and 14, giving a mean of 2, a variance of (14 - 12) / 2 = 1 and an s.d. of 1.
  mean = sum / n.used;
  sd = std::numeric_limits<double>::quiet_NaN();
  if (n.used < 2) return;
  const double var = (sum2 - sum * sum / n.used) / (n.used - 1);
  if (var < 0.0) {
    E.error(WARNING, who, Msg::negative_sqrt);
    sd = 0.0;
  } else {
    sd = std::sqrt(var);
  }
}

// The loop over NumSimulFuTest replicates; false when a stop was asked.
template <class Scratch>
bool simulate(PopGenetics& p, settings& s, Statistic statistic, Mut_Type type, float theta_obs, float observed,
              NullSums& sums) {
  // The returned deviate is dropped: the call is made for its effect on ran3, once before the
  // loop, so that the replicates draw on one continuing sequence.
  long seed = analysis_seed();
  ran3(&seed);
  const int n = static_cast<int>(p.sample_size);
  p.Tree.allocate_tree(n);
  const int N = s.NumSimulFuTest;
  const bool fu = statistic == Statistic::FU;
  for (int j = 1; j <= N; ++j) {
    long t0 = fu ? platform::clock_ms() : 0;
    int phase = 0;
    // Adds the time since the previous lap to the current phase and moves on to the next. A
    // replicate must make exactly seven calls, matching the size of ms; an eighth would write past
    // its end.
    auto lap = [&] {
      if (!fu) return;
      const long now = platform::clock_ms();
      sums.ms[phase++] += now - t0;
      t0 = now;
    };
    TNode::node_count = 0;
    // add_mutations uses this count as the next free site, so a value left from the previous
    // replicate would make it start further along or fall back on random sites.
    TNode::_tot_mut = 0;
    p.Tree.n = n;
    p.Tree.build_tree();
    TNode::node_count = 0;
    TNode::_tot_mut = 0;
    // Two tips join at a mean time of 1, so two branches at rate theta / 2 carry theta mutations
    // on average. A gamma_a of 0 bypasses the rate table, leaving both class arguments without
    // effect, and 0.33 is the share of transitions, used for nucleotides only.
    p.sprinkle_mutations(theta_obs * 0.5f, p.NbUsableLoci, type, 0.0f, 1.0f, 1.0f, 0.33f);
    lap();
    {
      Scratch scratch;
      // The identifiers are tip numbers and recur in each replicate, so each replicate needs its
      // own definitions to keep them distinct.
      Haplo_DB definitions("no_name");
      scratch.read_simulated_sample(p.Tree, definitions, type);
      lap();
      // Reading the tips set the size to the whole number of tips; this puts back the observed
      // size, including any fraction that the cast to n dropped.
      scratch.sample_size = p.sample_size;
      scratch.check_data();
      lap();
      scratch.evaluate_polymorphism(s);
      lap();
      // The branch is compiled for PopulDNA only, so PopulRFLP need not have these members. The
      // weights equal those set_distance_parameters gives the observed sample, which keeps the two
      // statistics comparable.
      if constexpr (std::is_same_v<Scratch, PopulDNA>) {
        scratch.transition_weight = s.TransitionWeight;
        scratch.transversion_weight = s.TranversionWeight;
        scratch.deletion_weight = 0.0f;
      }
      scratch.compute_distance_matrix(nullptr, &s, 0);
      lap();
      scratch.compute_molecular_diversity(s);
      lap();
      const int sn = static_cast<int>(scratch.sample_size);
      const float pi = scratch.mean_pairwise_differences;
      double theta = 0.0, value = 0.0, stat = 0.0;
      bool counted = true;
      // Fu's test sums theta from pi and the number of haplotypes; Tajima's sums theta from the
      // segregating sites and D itself. In both cases theta is estimated from the replicate, not
      // taken from theta_obs.
      if (fu) {
        theta = scratch.theta_pi(pi);
        value = scratch.entry_count;
        float fs = 0.0f;
        counted = scratch.Fu_Fs(static_cast<float>(theta), scratch.entry_count, fs) != 0;
        stat = fs;
      } else {
        theta = scratch.theta_S(sn, scratch.n_substitution_sites);
        stat = value = scratch.fast_tajimaD(sn, pi, static_cast<float>(scratch.n_substitution_sites));
        // A D that is NaN must be left out, as one such value would turn the sums into NaN.
        counted = !std::isnan(stat);
      }
      lap();
      // A replicate without a statistic leaves every sum untouched, so the means and the
      // probability refer to the used replicates and not to NumSimulFuTest.
      if (counted) {
        ++sums.used;
        if (stat <= observed) ++sums.at_most;
        sums.theta += theta;
        sums.theta2 += theta * theta;
        sums.value += value;
        sums.value2 += value * value;
      }
    }
    // Progress is reported and a stop noticed only every 50 replicates: with 120 of them, after
    // the 50th and the 100th. A stop abandons the sums gathered so far.
    if (j % 50 == 0) {
      s.WorkDone += 1.0f;
      s.print_message();
      if (s.StopRequested) return false;
    }
  }
  return true;
}

// The mutation model goes with the data: four bases for DNA, presence or absence for RFLP. The
// scratch type must match it, since read_simulated_sample writes its characters according to the
// model.
bool run_simulation(PopGenetics& p, bool dna, settings& s, Statistic statistic, float theta_obs, float observed,
                    NullSums& sums) {
  if (dna) return simulate<PopulDNA>(p, s, statistic, NUCLEOTIDE, theta_obs, observed, sums);
  return simulate<PopulRFLP>(p, s, statistic, TWO_STATE, theta_obs, observed, sums);
}

// Means and s.d. of the null distribution; false when a stop was asked. used is 0 when no
// replicate could be used.
struct NullSummary {
  NullSums sums;
  double p = 0.0, mean_theta = 0.0, sd_theta = 0.0, mean_value = 0.0, sd_value = 0.0;
};

// A true result does not mean that there are values: with no used replicate the summary keeps its
// zeros, so callers must test sums.used before printing.
bool null_summary(PopGenetics& p, bool dna, settings& s, Statistic statistic, float theta_obs, float observed,
                  NullSummary& r) {
  if (!run_simulation(p, dna, s, statistic, theta_obs, observed, r.sums)) return false;
  if (r.sums.used == 0) return true;
  const char* who = statistic == Statistic::FU
                        ? (dna ? "PopulDNA::test_methods#Fu's test()" : "PopulRFLP::test_methods#Fu's test()")
                        : (dna ? "PopulDNA::test_methods#Tajima's test()" : "PopulRFLP::test_methods#Tajima's test()");
  moments(r.sums, r.sums.theta, r.sums.theta2, who, r.mean_theta, r.sd_theta);
  moments(r.sums, r.sums.value, r.sums.value2, who, r.mean_value, r.sd_value);
  // Ties count as at most the observed value: 25 such replicates among 1000 used give 0.025.
  r.p = static_cast<double>(r.sums.at_most) / r.sums.used;
  return true;
}

// S and pi of the observed sample, after its distance parameters.
void observed_values(PopGenetics& p, bool dna, const settings& s, int& S, float& pi) {
  // The casts are unchecked, so dna must agree with the real type of p; the same holds for the two
  // helpers below.
  if (dna) {
    auto& d = static_cast<PopulDNA&>(p);
    S = d.n_substitution_sites;
    pi = d.mean_pairwise_differences;
  } else {
    auto& r = static_cast<PopulRFLP&>(p);
    S = r.n_substitution_sites;
    pi = r.mean_pairwise_differences;
  }
  (void)s;
}

// Has to run before matrix_and_diversity, so that the observed distances are computed with these
// settings and not with those of an earlier analysis step.
void set_distance_parameters(PopGenetics& p, bool dna, const settings& s) {
  if (dna) {
    auto& d = static_cast<PopulDNA&>(p);
    d.distance_method = 0;
    d.gamma_a = 0.0f;
    d.transition_weight = s.TransitionWeight;
    d.transversion_weight = s.TranversionWeight;
    d.deletion_weight = 0.0f;
  } else {
    auto& r = static_cast<PopulRFLP&>(p);
    r.distance_method = 0;
    r.deletion_weight = s.DeletionWeight;
  }
}

// The matrix comes first and the diversity second, the same order as in simulate; observed_values
// is read only after both.
void matrix_and_diversity(PopGenetics& p, bool dna, settings& s) {
  p.compute_distance_matrix(nullptr, &s, 0);
  if (dna)
    static_cast<PopulDNA&>(p).compute_molecular_diversity(s);
  else
    static_cast<PopulRFLP&>(p).compute_molecular_diversity(s);
}

}  // namespace

// Prints the observed D with its beta approximation first, then the simulated distribution when
// one can be had. Returns false only when a stop was asked, in which case the simulation lines and
// the elapsed time are not written.
bool PopGenetics::tajima_block(DriverSteps& st, DriverKind kind) {
  const bool dna = kind == DriverKind::DNA;
  settings& s = st.s;
  std::ostream& out = st.out;
  st.banner("Tajima's test of selective neutrality", 42);
  st.announce("Testing neutrality: Computing Tajima's D ...");
  st.set_start();
  st.log << (dna ? "\n\t\tComputing Tajima's D ...\n" : "\t\tComputing Tajima's D ...\n");
  set_distance_parameters(*this, dna, s);
  st.examination_step(3, 3);
  if (!dna) st.log << "\t\t\tdone ! n";
  matrix_and_diversity(*this, dna, s);
  int S = 0;
  float pi = 0.0f;
  observed_values(*this, dna, s, S, pi);
  const int n = static_cast<int>(sample_size);
  tajimaD(n, pi, static_cast<float>(S));
  out << "Sample size                           : " << fmt::I(8) << n << "\n"
      << (dna ? "No. of sites with substitutions (S)   : " : "No. of segregating sites (S)          : ")
      << fmt::I(8) << S << "\n"
      << "Mean No. of pairwise differences (Pi) : " << fmt::F(8, 5) << pi
      << "\nDistance method                       : "
      << "Pairwise difference (no Gamma correction, indels not taken into account)\n"
      << (dna ? "\nTajima's D                            : " : "Tajima's D                            : ");
  put_value(out, fmt::F(8, 5), TajimaD);
  out << "\n"
      << "\nP(D random < D obs)                   : ";
  put_value(out, fmt::F(8, 5), TajimaP);
  out << "   (Beta distribution aproximation)\n";

  // Theta from the observed S drives the simulation, so the null samples are drawn at the level of
  // diversity estimated from the data.
  const float theta_obs = theta_S(n, S);
  // Without a usable site no mutation can be placed, and without an observed D nothing compares.
  if (NbUsableLoci > 0 && !std::isnan(TajimaD)) {
    NullSummary r;
    if (!null_summary(*this, dna, s, Statistic::TAJIMA, theta_obs, TajimaD, r)) return false;
    if (r.sums.used > 0) {
      out << "\nNo. of simulations                    : " << fmt::I(8) << r.sums.used
          << "\nObs. Theta(S)                         : " << fmt::F(8, 5) << theta_obs
          << "\nMean Theta(S)                         : " << fmt::F(8, 5) << r.mean_theta
          << "\nS.D. Theta(S)                         : ";
      // With a single used replicate moments leaves this s.d. as NaN, hence put_value instead of a
      // plain insertion.
      put_value(out, fmt::F(8, 5), r.sd_theta);
      out << "\nMean D                                : " << fmt::F(8, 5) << r.mean_value
          << "\nS.D. D                                : ";
      put_value(out, fmt::F(8, 5), r.sd_value);
      out << "\n\nP(D simul < D obs)                    : " << fmt::F(8, 5) << r.p << "\n\n";
    }
  }
  st.elapsed(2);
  return true;
}

// Returns false only on a stop; a test that cannot be made is reported or skipped and still
// returns true. list and filled belong to the caller, so a haplotype list already built is reused
// here.
bool PopGenetics::fu_block(DriverSteps& st, DriverKind kind, AHaplFreqList& list, bool& filled) {
  const bool dna = kind == DriverKind::DNA;
  settings& s = st.s;
  std::ostream& out = st.out;
  st.banner("Fu's Fs test of selective neutrality", 47);
  st.announce("Testing neutrality: Fu's Fs test ...");
  if (sample_size <= 1.0f) {
    out << "Fu's Fs test cannot be computed if only one gene in sample\n"
        << "\n";
    return true;
  }
  if (!table_step(st, 2, "File not found... skipping task !\n")) return true;
  st.set_start();
  st.log << "\t\tPerforming Fu's Fs neutrality test ..."
         << "\n";
  // Neither step sets its flag in this block.
  const bool checked = st.checked, examined = st.examined;
  st.check_step(3);
  st.examination_step(3, 3);
  st.checked = checked;
  st.examined = examined;
  set_distance_parameters(*this, dna, s);
  matrix_and_diversity(*this, dna, s);
  int S = 0;
  float pi = 0.0f;
  observed_values(*this, dna, s, S, pi);
  const float theta_obs = theta_pi(pi);
  const bool merged = s.NoOriginalHaplotypicInformation == 0;
  if (merged && !filled) {
    // Needs the distance matrix made just above by matrix_and_diversity. filled is set even
    // without a matrix, so the list is not attempted again.
    if (DistanceMatrix) check_hapl_freqs(*DistanceMatrix, list);
    filled = true;
  }
  // The number of alleles comes from the list checked against distances when original haplotype
  // information is not imposed, else from the entries as given.
  const int k_obs = merged ? list.size() : entry_count;
  if (k_obs <= 1) {
    out << "\nSample size                  :" << fmt::F(12, 5) << sample_size << "\nObs. k                       :"
        << fmt::I(12) << k_obs << "\n"
        << "Fu's Fs test cannot be computed if only one allele in sample\n"
        << "\n";
    st.elapsed(2);
    return true;
  }
  // FuFs is filled through the reference; a zero return means that no value was obtained, which
  // suppresses both the number and the simulation.
  const bool computed = Fu_Fs(theta_obs, k_obs, FuFs) != 0;
  if (merged)
    out << "Original No. of alleles      :" << fmt::I(12) << saved_entry_count << "\n"
        << "Actual No. of # alleles  (k) :" << fmt::I(12) << k_obs << "\n";
  else
    out << "Original No. of alleles(k)   :" << fmt::I(12) << k_obs << "\n";
  out << "Theta(Pi)                    :" << fmt::F(12, 5) << theta_obs << "\n"
      << "Exp. No. of alleles          :" << fmt::F(12, 5) << k_est(theta_obs, static_cast<int>(sample_size)) << "\n"
      << "Fs                           :";
  if (computed)
    out << fmt::F(12, 5) << FuFs;
  else
    out << " " << fmt::kNotComputed;
  out << "\n";
  // A refused observed Fs has nothing to compare with; without a usable site nothing is placed.
  if (computed && NbUsableLoci > 0) {
    NullSummary r;
    if (!null_summary(*this, dna, s, Statistic::FU, theta_obs, FuFs, r)) return false;
    const NullSums& sums = r.sums;
    if (sums.used > 0) {
      // Set only when some replicate was used; otherwise FuFsP keeps the value it had before the
      // call.
      FuFsP = static_cast<float>(r.p);
      out << "\nNo. of simulations           :" << sums.used << "\nMean Theta(Pi)               :" << fmt::F(12, 5)
          << r.mean_theta << "\nS.D. Theta(Pi)               :";
      put_value(out, fmt::F(12, 5), r.sd_theta);
      out << "\nMean k                       :" << fmt::F(12, 5) << r.mean_value << "\nS.D. k                       :";
      put_value(out, fmt::F(12, 5), r.sd_value);
      out << "\n\nProb(sim_Fs <=obs_Fs)        :" << fmt::F(12, 5) << FuFsP << "\n\n"
          << "\n"
          << sums.used << " simulations"
          << "\n--------------"
          << "\nTotal time (ms) for :";
      static const char* const phases[7] = {"\n\tsimulating samples : ", "\n\treading gene tree  : ",
                                            "\n\tcheck. polym.      : ", "\n\teval. polym        : ",
                                            "\n\tcomp. dist. mat.   : ", "\n\tcomp. mol. div.    : ",
                                            "\n\tFu's Fs test       : "};
      // The labels follow the order of the lap calls in simulate; a phase added or moved there
      // must be changed here too.
      for (int i = 0; i < 7; ++i) out << phases[i] << sums.ms[i];
      out << "\n";
    }
  }
  st.elapsed(2);
  return true;
}
