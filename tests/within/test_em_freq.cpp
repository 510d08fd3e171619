// EM haplotype frequencies and the likelihood-ratio test of linkage disequilibrium on unphased
// genotypes: estimates against haplo.stats::haplo.em, the test statistic and its null, the
// bootstrap standard deviations against a parametric bootstrap of our own, counting estimates.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <regex>
#include <sstream>

#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "engine/core/settings.h"
#include "platform/format.h"
#include "tests/within/exact_fixture.h"

namespace {

using exacttest::Genotype;
using exacttest::Sample;

// 24 individuals of three loci (A/a, B/b/c, D/d), chromosome 1 and 2.
const std::vector<Genotype> kIndividuals = {
    {"ABD", "ABD", 1}, {"acd", "Acd", 1}, {"abD", "acD", 1}, {"aBD", "ABD", 1}, {"abD", "Abd", 1},
    {"abD", "ABD", 1}, {"abd", "abD", 1}, {"Abd", "abd", 1}, {"abD", "ABd", 1}, {"aBD", "abd", 1},
    {"abD", "abD", 1}, {"ABd", "ABD", 1}, {"ABD", "abD", 1}, {"Abd", "aBd", 1}, {"abD", "abd", 1},
    {"abd", "abD", 1}, {"AbD", "AcD", 1}, {"Abd", "abD", 1}, {"acD", "abD", 1}, {"Acd", "ABd", 1},
    {"ABd", "abd", 1}, {"ABD", "acd", 1}, {"AcD", "abd", 1}, {"AcD", "AcD", 1}};

// haplo.em's estimates and log-likelihoods; null log-likelihood, |T|, its d.f. and chi-square P.
struct PairOracle {
  int a, b;
  std::map<std::string, double> freq;
  double lnL, null_lnL, T;
  int df;
  double chi_p;
};
const std::vector<PairOracle> kPairs = {
    {0, 1, {{"AB", .239950}, {"Ab", .090630}, {"Ac", .127753}, {"aB", .051717}, {"ab", .409370}, {"ac", .080580}},
     -60.497166, -66.040375, 11.086419, 2, 0.003914},
    {0, 2, {{"AD", .255180}, {"Ad", .203153}, {"aD", .328153}, {"ad", .213513}}, -50.422571, -50.456243, 0.067345, 1,
     0.795243},
    {1, 2, {{"BD", .180045}, {"Bd", .111622}, {"bD", .277559}, {"bd", .222441}, {"cD", .125729}, {"cd", .082604}},
     -66.864421, -66.923742, 0.118641, 2, 0.942405},
};

class EmFreq : public exacttest::Fixture {
protected:
  void SetUp() override {
    exacttest::Fixture::SetUp();
    s.EpsilonValue = 1e-7f;
    s.MaximumNumOfIterationsEM = 5000;
    s.InitialConditionsEM = 20;
    s.InitialCondEMLD = 5;
    s.NumInitCondBootstrapEM = 5;
    s.FrequencyThreshold = 1e-5f;
    s.MakeExactTestLD = 1;
    s.SignificanceLevelLD = 0.05f;
    s.RecessiveAllelesEM = 0;
    initialize_ran3(-7);
  }
  std::unique_ptr<Sample> sample(const std::vector<Genotype>& g = kIndividuals, const std::string& name = "pop") {
    auto p = std::make_unique<Sample>(name);
    p->genotypes(g);
    p->pop.phen_db.convert_freq_to_real();
    p->pop.evaluate_polymorphism(s);
    return p;
  }
  // Genotypes whose allele r, the first of both loci, is recessive.
  std::unique_ptr<Sample> recessive_sample(const std::vector<Genotype>& g) {
    auto p = std::make_unique<Sample>();
    datatest::recessive_first(p->adb, 2);
    p->genotypes(g);
    p->pop.recessive_em = 1;
    s.RecessiveAllelesEM = 1;
    p->pop.phen_db.convert_freq_to_real();
    p->pop.evaluate_polymorphism(s);
    return p;
  }
};

TEST_F(EmFreq, PairEstimatesAgreeWithHaploEm) {
  auto smp = sample();
  for (const PairOracle& o : kPairs) {
    SCOPED_TRACE(std::to_string(o.a) + "," + std::to_string(o.b));
    const int subset[3] = {2, o.a, o.b};
    TPhenDB pair;
    pair.create_temp_PhenDB(subset, smp->pop.phen_db);
    TPopHaploDB hapl;
    int improvements = 0;
    const float lnL = smp->pop.calc_ML_hapl_freq(pair, hapl, s, improvements, 0, 20, 5000);
    EXPECT_NEAR(lnL, o.lnL, 1e-3);
    EXPECT_GE(improvements, 1);
    std::map<std::string, double> ours;
    for (int h = 0; h < hapl.size(); ++h) ours[datatest::names(hapl[h])] += hapl[h].freq;
    for (const auto& [name, f] : o.freq) EXPECT_NEAR(ours[name], f, 1e-4) << name;
  }
}

TEST_F(EmFreq, StatisticNullLikelihoodAndChiSquare) {
  auto smp = sample();
  smp->pop.update_allele_freq();
  for (const PairOracle& o : kPairs) {
    SCOPED_TRACE(std::to_string(o.a) + "," + std::to_string(o.b));
    int subset[3] = {2, o.a, o.b};
    TPhenDB pair;
    pair.create_temp_PhenDB(subset, smp->pop.phen_db);
    EXPECT_NEAR(pair.link_equil_ln_likelihood(), o.null_lnL, 1e-3);
    long done = 5;
    float statistic = 0.0f;
    const float P = smp->pop.calc_link_dis_prob(subset, smp->pop.phen_db, s, done, statistic, 0, 5000);
    EXPECT_TRUE(std::isnan(P));  // no permutations: no null samples
    EXPECT_EQ(done, 0);
    EXPECT_NEAR(statistic, o.T, 2e-3);
    EXPECT_EQ(smp->pop.link_df, o.df);
    EXPECT_NEAR(Prob_of_chi_sq(static_cast<float>(o.df), statistic), o.chi_p, 2e-4);
    EXPECT_EQ(subset[0], 2);
  }
}

TEST_F(EmFreq, PermutationTestLinksOnlyTheFirstPair) {
  auto smp = sample();
  s.MarkovChainStepsLD = 1000;
  smp->pop.calc_all_link_dis(result, smp->pop.phen_db, s, 1000, 5000);
  EXPECT_EQ(exacttest::seed_counter(), -2);  // one seed for the block
  const std::string text = result.str();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, std::regex("Pair\\(0, 1\\) : Exact P= ([0-9.]+)  \\+-  [0-9.]+ \\(1023 permutations done\\)     Chi-square test value=11\\.08[0-9]* \\(P = 0\\.0039[0-9]*,  2 d\\.f\\.\\)\n")))
      << text;
  // About 0.0080 (s.e. 0.0014); one run of 1023 permutations adds its binomial spread.
  const double spread = std::sqrt(0.0014 * 0.0014 + 0.008 * 0.992 / 1023);
  EXPECT_NEAR(std::stod(m[1].str()), 0.0080, 4 * spread + 1.0 / 1023);
  EXPECT_NE(text.find("Number of permutations               : 1000\nNumber of initial conditions for EM  : 5\n"),
            std::string::npos);
  EXPECT_NE(text.find("Locus:     0    1    2\n" + std::string(69, '-') + "\n           1    1    0\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(testsupport::read_file("ld_dis.xl"),
            "Histogram for population : pop\n\nLoci \t  Number of linked loci\t Polymorphic Locus\n"
            "0\t1\t1\n1\t1\t1\n2\t0\t1\n\n\n");
  EXPECT_EQ(s.PrintFlagHistogramLD, 2);
}

TEST_F(EmFreq, EachSampleUsesItsOwnAlleleFrequencies) {
  // Two samples over one allele data base, with different allele frequencies.
  Sample first("first");
  first.genotypes(kIndividuals);
  std::vector<Genotype> other = {{"ABD", "ABD", 6}, {"abd", "abd", 5}, {"ABd", "abd", 4}, {"Abd", "aBD", 1}, {"aBD", "aBd", 2}};
  exacttest::Sample second("second");
  // The second sample's alleles live in the first sample's data base.
  for (const Genotype& g : other) {
    second.pop.phen_db.append(datatest::pheno(first.adb, g.c1, g.c2, static_cast<float>(g.count)));
  }
  second.pop.profile.GenotypicData = 1;
  second.pop.profile.GameticPhase = 0;
  second.pop.allele_db = &first.adb;
  for (Sample* p : {&first, &second}) {
    p->pop.phen_db.convert_freq_to_real();
    p->pop.evaluate_polymorphism(s);
  }
  auto statistic_of = [&](Sample& smp) {
    result.str("");
    result.precision(8);  // the table of significant pairs leaves precision 4
    smp.pop.calc_all_link_dis(result, smp.pop.phen_db, s, 0, 5000);
    std::smatch m;
    const std::string text = result.str();
    EXPECT_TRUE(std::regex_search(text, m, std::regex("Pair\\(0, 1\\) : [^\n]*value=([0-9.]+) ")));
    return std::stod(m[1].str());
  };
  const double alone = statistic_of(second);
  statistic_of(first);
  EXPECT_NEAR(statistic_of(second), alone, 1e-6);
  EXPECT_GT(alone, 0.0);
}

TEST_F(EmFreq, UntestablePairsAndSingleLocus) {
  const std::string nc = fmt::kNotComputed;
  // Locus 1 is monomorphic.
  auto smp = sample({{"AB", "aB", 3}, {"aB", "aB", 2}, {"AB", "AB", 4}});
  smp->pop.calc_all_link_dis(result, smp->pop.phen_db, s, 100, 5000);
  EXPECT_NE(result.str().find("Pair(0, 1) : Exact P= 1  +-  0 (0 permutations done)     Chi-square test value=0 (P = " +
                              nc + ",  0 d.f.)\n"),
            std::string::npos)
      << result.str();
  EXPECT_EQ(result.str().find("value=0 (P = " + nc + ",  0 d.f.)\n" + std::string("Pair")), std::string::npos);

  result.str("");
  auto one = sample({{"A", "a", 3}, {"a", "a", 2}});
  one->pop.calc_all_link_dis(result, one->pop.phen_db, s, 100, 5000);
  EXPECT_NE(result.str().find("\nThe permutation test is not possible with only 1 locus\n"), std::string::npos);
  EXPECT_NE(result.str().find("Locus:     0\n" + std::string(69, '-') + "\n           0\n"), std::string::npos)
      << result.str();

  // No starts: no likelihood, the section says so.
  result.str("");
  auto full = sample();
  const int subset[3] = {2, 0, 1};
  full->pop.calc_subset_hapl_freq(result, subset, full->pop.phen_db, s, 0, 0, 5000);
  EXPECT_NE(result.str().find("Logarithm of the sample maximum-likelihood  : " + nc + "\n"), std::string::npos)
      << result.str();
  EXPECT_NE(result.str().find("No bootstrap confidence interval estimation\n"), std::string::npos);
}

TEST_F(EmFreq, RecessiveDataGetTheResamplingTest) {
  auto smp = recessive_sample(
      {{"AB", "AB", 6}, {"aB", "ab", 5}, {"Ab", "Ab", 4}, {"ab", "ab", 3}, {"AB", "ab", 2}, {"rb", "rb", 2}});
  smp->pop.calc_all_link_dis(result, smp->pop.phen_db, s, 100, 5000);
  const std::string text = result.str();
  EXPECT_NE(text.find("\nResampling test using the EM algorithm (recessive data)\n"), std::string::npos) << text;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, std::regex("Pair\\(0, 1\\) : Exact P= ([0-9.]+)  \\+-  [0-9.]+ \\(110 permutations done\\)")))
      << text;
  EXPECT_GE(std::stod(m[1].str()), 0.0);
  EXPECT_LE(std::stod(m[1].str()), 1.0);
}

// Strongly linked loci (a with c, b with d) whose homozygotes hide the recessive allele r, never
// seen as r/r at the second locus: null samples that show r/r there must not pass for null
// statistics at least as extreme (they did, and P came out near 0.9).
TEST_F(EmFreq, RecessiveResamplingFindsStrongLinkage) {
  auto smp = recessive_sample(
      {{"ac", "ac", 9}, {"bd", "bd", 9}, {"ac", "bd", 6}, {"rc", "rc", 2}, {"bc", "ac", 1}, {"ad", "bd", 1}});
  smp->pop.update_allele_freq();
  int subset[3] = {2, 0, 1};
  long done = 0;
  float statistic = 0.0f;
  const float P = smp->pop.calc_link_dis_recess(subset, smp->pop.phen_db, s, done, statistic, 200, 5000);
  EXPECT_EQ(done, 210);
  EXPECT_EQ(smp->pop.link_failures, 0);
  EXPECT_LT(P, 0.01f);
  EXPECT_LT(Prob_of_chi_sq(static_cast<float>(smp->pop.link_df), statistic), 1e-4f) << statistic;
}

TEST_F(EmFreq, SectionsOfAllPairsAndAllLoci) {
  auto smp = sample();
  smp->pop.calc_all_pairs(result, smp->pop.phen_db, s, 3, 0, 5000);
  const std::string pairs = result.str();
  const auto at = [&](const std::string& t) { return pairs.find(t); };
  EXPECT_LT(at("Allele frequencies for the pair of loci( 1 , 2 )\n\n\nNo. of gene copies in sample                : 48"),
            at("the pair of loci( 1 , 3 )"));
  EXPECT_LT(at("the pair of loci( 1 , 3 )"), at("the pair of loci( 2 , 3 )"));
  EXPECT_NE(at("the pair of loci( 2 , 3 )"), std::string::npos);
  result.str("");
  smp->pop.calc_all_sites(result, smp->pop.phen_db, s, 3, 0, 5000);
  const std::string sites = result.str();
  for (const char* locus : {"the locus 1\n\nNo. of gene copies", "the locus 2\n\n", "the locus 3\n\n"})
    EXPECT_NE(sites.find(locus), std::string::npos) << locus;
  EXPECT_EQ(sites.find("the locus 4"), std::string::npos);
}

// A two-locus EM of our own on counts of unphased genotypes (2 x 2 alleles): frequencies of
// AB, Ab, aB, ab.
std::array<double, 4> reference_em(const std::map<std::pair<int, int>, int>& genotypes, int n) {
  // genotypes keyed by (copies of A, copies of B), each 0..2.
  std::array<double, 4> f = {0.25, 0.25, 0.25, 0.25};
  for (int it = 0; it < 2000; ++it) {
    std::array<double, 4> c = {0, 0, 0, 0};
    for (const auto& [g, count] : genotypes) {
      const int a = g.first, b = g.second;
      auto allele = [](int copies, int chrom) { return copies == 2 || (copies == 1 && chrom == 0) ? 0 : 1; };
      if (a == 1 && b == 1) {
        const double cis = 2 * f[0] * f[3], trans = 2 * f[1] * f[2];
        const double w = cis + trans > 0 ? cis / (cis + trans) : 0.5;
        c[0] += count * w;
        c[3] += count * w;
        c[1] += count * (1 - w);
        c[2] += count * (1 - w);
      } else {
        for (int chrom = 0; chrom < 2; ++chrom) {
          const int x = a == 1 ? chrom : allele(a, chrom);
          const int y = b == 1 ? chrom : allele(b, chrom);
          c[static_cast<std::size_t>(2 * x + y)] += count;
        }
      }
    }
    for (int h = 0; h < 4; ++h) f[static_cast<std::size_t>(h)] = c[static_cast<std::size_t>(h)] / (2.0 * n);
  }
  return f;
}

TEST_F(EmFreq, BootstrapDeviationsMatchAParametricBootstrapOfOurOwn) {
  const std::vector<Genotype> g = {{"AB", "ab", 12}, {"AB", "AB", 10}, {"ab", "ab", 8}, {"Ab", "aB", 4},
                                   {"Ab", "ab", 6}, {"aB", "ab", 5}, {"AB", "aB", 5}};
  auto smp = sample(g);
  const int subset[3] = {2, 0, 1};
  TPhenDB pair;
  pair.create_temp_PhenDB(subset, smp->pop.phen_db);
  TPopHaploDB hapl;
  int improvements = 0;
  smp->pop.calc_ML_hapl_freq(pair, hapl, s, improvements, 0, 10, 5000);
  smp->pop.calc_sd_hapl_freq(pair, hapl, s, 100, 5000);
  std::map<std::string, double> ours, freq;
  for (int h = 0; h < hapl.size(); ++h) {
    ours[datatest::names(hapl[h])] = hapl[h].sd;
    freq[datatest::names(hapl[h])] = hapl[h].freq;
  }
  // Our own parametric bootstrap: 400 samples of 50 individuals from the estimate.
  const std::array<std::string, 4> names = {"AB", "Ab", "aB", "ab"};
  std::discrete_distribution<int> draw({freq["AB"], freq["Ab"], freq["aB"], freq["ab"]});
  std::mt19937 rng(12345);
  const int R = 400, n = 50;
  std::array<double, 4> sum = {0, 0, 0, 0}, sum2 = {0, 0, 0, 0};
  for (int r = 0; r < R; ++r) {
    std::map<std::pair<int, int>, int> genotypes;
    for (int i = 0; i < n; ++i) {
      const int h1 = draw(rng), h2 = draw(rng);
      ++genotypes[{(h1 < 2) + (h2 < 2), (h1 % 2 == 0) + (h2 % 2 == 0)}];
    }
    const auto f = reference_em(genotypes, n);
    for (int h = 0; h < 4; ++h) {
      sum[static_cast<std::size_t>(h)] += f[static_cast<std::size_t>(h)];
      sum2[static_cast<std::size_t>(h)] += f[static_cast<std::size_t>(h)] * f[static_cast<std::size_t>(h)];
    }
  }
  for (int h = 0; h < 4; ++h) {
    SCOPED_TRACE(names[static_cast<std::size_t>(h)]);
    const double m = sum[static_cast<std::size_t>(h)] / R;
    const double sd = std::sqrt((sum2[static_cast<std::size_t>(h)] - R * m * m) / (R - 1));
    EXPECT_NEAR(ours[names[static_cast<std::size_t>(h)]], sd, 0.3 * sd);
  }
}

TEST_F(EmFreq, CountingEstimatesOfHaplotypes) {
  Sample smp;
  // h0 and h3 carry the same alleles: one haplotype of count 7.
  smp.gametes({{"AB", 5}, {"aB", 3}, {"ab", 2}, {"AB", 2}});
  s.ComputeAllSubHaplotypesEM = 1;
  result.precision(6);
  smp.pop.calc_hapl_dat_hapl_freq(s);
  const double n = 12.0;
  auto row = [&](int k, double count, const char* data) {
    const double p = count / n;
    std::ostringstream r;
    r.setf(std::ios::fixed | std::ios::showpoint | std::ios::right);
    r.precision(6);
    r << std::setw(5) << k << std::setw(10) << static_cast<float>(p) << std::setw(10)
      << static_cast<float>(std::sqrt(p * (1 - p) / (n - 1))) << "    " << data << "\n";
    return r.str();
  };
  const std::string expected = "\nHaplotype database content:\n\n  No.     Freq.      s.d.    Haplotype:\n" +
                               row(1, 7, "AB") + row(2, 3, "aB") + row(3, 2, "ab") +
                               "\nAllele Data base content:\n\n\nAlleles for the locus 0:\n\n"
                               "  No.     Freq.      s.d.  Allele:\n";
  EXPECT_EQ(result.str().substr(0, expected.size()), expected);
  EXPECT_NE(result.str().find("\nAlleles for the locus 1:\n"), std::string::npos);

  // A sample without counts.
  Sample empty;
  empty.gametes({{"AB", 0}});
  result.str("");
  empty.pop.calc_hapl_dat_hapl_freq(s);
  EXPECT_EQ(result.str(), "");
}

}  // namespace
