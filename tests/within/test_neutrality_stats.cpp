// Tajima's D with its beta P value, Fu's Fs in logarithms, and Chakraborty's test, against
// values from exact arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/within/hapl_freq.h"
#include "engine/within/neutrality.h"
#include "engine/within/popul_dna.h"
#include "engine/within/popul_standard.h"
#include "tests/within/neutrality_test_util.h"

namespace {

using withintest::add;
using withintest::Haplotypes;

using NeutralityStats = withintest::NeutralityTest;

TEST_F(NeutralityStats, TajimaDAndItsBetaP) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A NaN in D or P means that the method must give NaN for that value.
  struct Case {
    int n;
    float pi, S;
    double D, P;
  };
  // The sign of D follows from pi - S / a1, where a1 is the sum of 1/i for i below n. For n = 10,
  // a1 = 2.829 and 6 / a1 = 2.121, so pi = 2 gives a negative D and pi = 3 a positive one.
  const std::vector<Case> cases = {
      {10, 2.0f, 6.0f, -0.2358524151, 0.433456842},
      {10, 3.0f, 6.0f, 1.714718, 0.949463},
      // alpha and beta below 1: the density is unbounded at the ends, the P value is not
      {5, 1.2f, 3.0f, -1.048493085, 0.198014},
      {4, 1.0f, 2.0f, -0.7098961679, 0.385276},
      // no segregating site: D = 0, P not computed; fewer than 4 gene copies: neither
      {10, 0.0f, 0.0f, 0.0, nan},
      {3, 1.0f, 1.0f, nan, nan},
      {2, 1.0f, 1.0f, nan, nan},
  };
  PopulDNA p;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.n << " " << c.pi << " " << c.S);
    // One object serves all cases. The value 7 is far from the expected results, so a field that
    // the call fails to write is noticed instead of passing with the previous case's result.
    p.TajimaD = p.TajimaP = 7.0f;
    p.tajimaD(c.n, c.pi, c.S);
    if (std::isnan(c.D)) {
      EXPECT_TRUE(std::isnan(p.TajimaD));
    } else {
      // The tolerance is absolute for D up to 1 in size and relative above it.
      EXPECT_NEAR(p.TajimaD, c.D, 1e-6 * std::max(1.0, std::fabs(c.D)));
    }
    if (std::isnan(c.P)) {
      EXPECT_TRUE(std::isnan(p.TajimaP));
    } else {
      EXPECT_NEAR(p.TajimaP, c.P, 1e-6);
    }
    // The fast form gives the same D.
    const float D = p.TajimaD;
    p.TajimaD = 7.0f;
    p.fast_tajimaD(c.n, c.pi, c.S);
    if (std::isnan(D)) {
      EXPECT_TRUE(std::isnan(p.TajimaD));
    } else {
      // Exact equality of floats: the fast form may not differ even by rounding.
      EXPECT_EQ(p.TajimaD, D);
    }
  }
}

TEST_F(NeutralityStats, TajimaPAtTheBoundsOfD) {
  // Beyond Dmin or Dmax the P value is 0 or 1, and it grows with D in between.
  for (int n : {4, 5, 10, 51}) {
    EXPECT_EQ(tajima_beta_p(n, -50.0), 0.0);
    EXPECT_EQ(tajima_beta_p(n, 50.0), 1.0);
    double last = 0.0;
    // The step 0.25 is exact in binary, so the loop does reach 3.0. Equal neighbours are accepted,
    // because P stays at 0 or 1 once D is beyond its bounds.
    for (double d = -3.0; d <= 3.0; d += 0.25) {
      const double P = tajima_beta_p(n, d);
      EXPECT_GE(P, last) << n << " " << d;
      last = P;
    }
  }
  // Against scipy's betainc.
  EXPECT_NEAR(regularized_incomplete_beta(2.5, 0.7, 0.3), 0.0298140248, 1e-9);
  // With both parameters 0.5 this is the arcsine distribution, (2 / pi) asin(sqrt(0.9)) = 0.79517,
  // a case that can be checked by hand.
  EXPECT_NEAR(regularized_incomplete_beta(0.5, 0.5, 0.9), 0.7951672353, 1e-9);
}

TEST_F(NeutralityStats, FuFsInLogarithms) {
  struct Case {
    int n, k;
    float theta;
    double Fs;
  };
  const std::vector<Case> cases = {
      {10, 3, 2.0f, 1.9824924585},     {50, 20, 4.5f, -5.8996231060},   {100, 60, 5.0f, -64.681079866},
      {100, 2, 10.0f, 31.383678218},   {200, 150, 10.0f, -215.43443239}, {10, 6, 2.0f, -1.8325624},
  };
  Haplotypes h;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.n << " " << c.k << " " << c.theta);
    PopulDNA p;
    // Fu_Fs takes theta and the number of alleles as arguments but the number of genes from this
    // field, so it must be set first.
    p.sample_size = static_cast<float>(c.n);
    float Fs = 0.0f;
    ASSERT_EQ(p.Fu_Fs(c.theta, c.k, Fs), 1);
    EXPECT_NEAR(Fs, c.Fs, 1e-6 * std::fabs(c.Fs));
  }
  // S' of (10, 6, 2) itself.
  const double fs = fu_fs(10, 6, 2.0);
  // Fs is ln(S' / (1 - S')), and this line inverts it: exp(-1.83256) = 0.16, and 0.16 / 1.16 =
  // 0.13793. The free function returns a double, which allows a much tighter bound than the float
  // Fs above.
  EXPECT_NEAR(std::exp(fs) / (1.0 + std::exp(fs)), 0.137933301267, 1e-11);
}

// Each refusal returns 0, but Fs tells two kinds apart: NaN when the statistic has no finite
// value, and the caller's 1.5 when the table limits are exceeded.
TEST_F(NeutralityStats, FuFsRefusals) {
  PopulDNA p;
  p.sample_size = 10.0f;
  float Fs = 1.5f;
  EXPECT_EQ(p.Fu_Fs(0.0f, 3, Fs), 0);
  EXPECT_TRUE(std::isnan(Fs));
  // One allele: S' = 1, no finite Fs.
  Fs = 1.5f;
  EXPECT_EQ(p.Fu_Fs(2.0f, 1, Fs), 0);
  EXPECT_TRUE(std::isnan(Fs));
  // Too many alleles for the table: WARNING 179, Fs left as it was.
  p.sample_size = 1000.0f;
  Fs = 1.5f;
  EXPECT_EQ(p.Fu_Fs(2.0f, 600, Fs), 0);
  EXPECT_EQ(Fs, 1.5f);
  // Here three alleles are few, so the refusal comes from the sample size alone.
  p.sample_size = 2000.0f;
  EXPECT_EQ(p.Fu_Fs(2.0f, 3, Fs), 0);
  EXPECT_EQ(Fs, 1.5f);
  const std::string log = errors();
  EXPECT_NE(log.find("\"PopulDNA::Fu_Fs()\" : too many alleles, or too large sample"), std::string::npos) << log;
  EXPECT_EQ(log.find("negative S value"), std::string::npos) << log;
}

// The same counts go in once as entries of the sample and once as a frequency list, and both forms
// must print the same statistics.
TEST_F(NeutralityStats, ChakrabortyOnBothForms) {
  Haplotypes h;
  PopulStandard p;
  p.name = "s";
  const std::vector<int> counts = {3, 2, 2, 1, 1, 1};
  AHaplFreqList list;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    add(p, h.alleles("a" + std::to_string(i), "A" + std::to_string(i)), counts[i]);
    // Each list element carries the count and its square. The squares add up to 9 + 4 + 4 + 1 + 1
    // + 1 = 20 for 10 genes, so the plain homozygosity is 0.2.
    list.add(AHaplFreq(static_cast<float>(counts[i]), static_cast<float>(counts[i] * counts[i])));
  }
  p.entry_count = p.saved_entry_count = 6;
  std::ostringstream first, second;
  ASSERT_EQ(p.Chakraborty_neutr_test(first), 1);
  // Read before the second call, which works on the same object, so these values belong to the
  // first form.
  EXPECT_NEAR(p.ThetaHom, 6.77200187, 1e-5);
  EXPECT_NEAR(p.ChakrabortyP, 0.75383052, 1e-6);
  ASSERT_EQ(p.Chakraborty_neutr_test(second, list), 1);
  // The texts can be joined because the two forms pad their labels differently: the shorter labels
  // can match the first output, the longer ones the second.
  const std::string text = first.str() + second.str();
  for (const char* line : {"Exp. No. of alleles          :     6.45001\n", "P(exactly k alleles)         :     0.26029\n",
                           "P(k or more alleles)         :     0.75383\n", "No. of alleles in sample (k) :           6\n",
                           "Exp. No. of alleles                       :     6.45001\n",
                           "P(exactly k alleles)                      :     0.26029\n",
                           "P(k or more alleles)                      :     0.75383\n",
                           "No. of different haplotypes in sample (k) :           6\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

}  // namespace
