#pragma once
// The Markov-chain tests run in-process: samples of real data with their exact P values, the
// chains of the Hardy-Weinberg, linkage-disequilibrium and differentiation tests run from a
// fixed seed, the summary of repeated runs and the Kolmogorov-Smirnov test of uniformity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/between/diff_interpop.h"
#include "engine/core/numerics.h"
#include "engine/core/settings.h"
#include "tests/between/amova_test_util.h"
#include "tests/within/exact_fixture.h"

namespace chainstats {

// An exact P of the test of loci (or populations) a and b, with the Monte-Carlo standard error
// of the reference (0 for an exact enumeration).
struct Exact {
  int a = 0, b = 0;
  double p = 0.0, se = 0.0;
};
struct HwCase {
  std::string name;
  Exact exact;
  std::vector<exacttest::Genotype> genotypes;
};
struct LdCase {
  std::string name;
  std::vector<exacttest::Gamete> gametes;
  std::vector<Exact> pairs;
};
struct DiffCase {
  std::string name;
  std::vector<std::vector<int>> counts;  // populations x haplotypes
  Exact all;
  std::vector<Exact> pairs;
};
struct Cases {
  std::vector<HwCase> hw;
  std::vector<LdCase> ld;
  std::vector<DiffCase> diff;
};

// chain_exact.txt, written by make_chain_exact.R.
inline const Cases& real_data() {
  static const Cases cases = [] {
    Cases c;
    std::ifstream in(std::string(TEST_FIXTURES_DIR) + "/stats/chain_exact.txt");
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream ls(line);
      std::string key;
      ls >> key;
      if (key == "hw") {
        c.hw.emplace_back();
        ls >> c.hw.back().name >> c.hw.back().exact.p >> c.hw.back().exact.se;
      } else if (key == "g") {
        exacttest::Genotype g;
        ls >> g.c1 >> g.c2 >> g.count;
        c.hw.back().genotypes.push_back(g);
      } else if (key == "ld") {
        c.ld.emplace_back();
        ls >> c.ld.back().name;
      } else if (key == "h") {
        exacttest::Gamete g;
        ls >> g.text >> g.count;
        c.ld.back().gametes.push_back(g);
      } else if (key == "diff") {
        c.diff.emplace_back();
        ls >> c.diff.back().name;
      } else if (key == "pop") {
        std::string name;
        ls >> name;
        c.diff.back().counts.emplace_back();
        for (int n; ls >> n;) c.diff.back().counts.back().push_back(n);
      } else if (key == "all") {
        ls >> c.diff.back().all.p >> c.diff.back().all.se;
      } else if (key == "pair") {
        Exact e;
        ls >> e.a >> e.b >> e.p >> e.se;
        (c.diff.empty() ? c.ld.back().pairs : c.diff.back().pairs).push_back(e);
      }
    }
    return c;
  }();
  return cases;
}

// The test a case runs, its chain length (HW, LD) or DiffTestSteps, and the sample of the
// fixture (HW, differentiation) or the pair of loci (LD) it takes.
enum class Kind { Hw, Ld, DiffAll, DiffPair };
struct Case {
  const char* name;
  Kind test;
  long chain;
  int item = 0;
};
inline std::string case_name(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }
inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

struct ChainRun {
  double p = NAN, se = NAN;
  long steps = 0;
};

// The tests with the settings of a default run.
class Chains : public exacttest::Fixture {
protected:
  void SetUp() override {
    exacttest::Fixture::SetUp();
    s.MarkovChainDememorisationStepsHW = 1000;
    s.MarkovChainDememorisationStepsLD = 1000;
    s.DiffTestDememorisationSteps = 1000;
    s.DiffTestSteps = 10000;
    s.DiffTestPrecision = 0.01f;
  }

  ChainRun hw(const std::vector<exacttest::Genotype>& genotypes, long chain, long seed) {
    exacttest::Sample sample;
    sample.genotypes(genotypes);
    initialize_ran3(-seed);
    s.PrecisionOnPValueHW = 0.01f;
    int subset[2] = {1, 0};
    ChainRun r;
    r.p = chain < 200001 ? sample.pop.make_hw_test2(chain, s, r.steps, subset)
                         : sample.pop.make_hw_test3(chain, s, r.steps, subset);
    r.se = s.PrecisionOnPValueHW;
    return r;
  }

  ChainRun ld(const std::vector<exacttest::Gamete>& gametes, int a, int b, long chain, long seed) {
    exacttest::Sample sample;
    sample.gametes(gametes);
    sample.pop.evaluate_polymorphism(s);
    initialize_ran3(-seed);
    s.PrecisionOnPValueLD = 0.01f;
    int subset[3] = {2, a, b};
    ChainRun r;
    r.p = chain > 100000 ? sample.pop.calc_gam_des_prob3(subset, chain, s, r.steps)
                         : sample.pop.calc_gam_des_prob2(subset, chain, s, r.steps);
    r.se = s.PrecisionOnPValueLD;
    return r;
  }

  // The test of all populations (pair.a < 0) or of the pair (a, b).
  ChainRun diff(const std::vector<std::vector<int>>& counts, Exact pair, long seed) {
    amovatest::CaseData c;
    const std::size_t H = counts.front().size();
    c.d.assign(H, std::vector<double>(H, 1.0));
    c.groups.assign(counts.size(), 1);
    c.counts = counts;
    amovatest::Project pr(c);
    pr.s.DiffTestSteps = s.DiffTestSteps;
    pr.s.DiffTestDememorisationSteps = s.DiffTestDememorisationSteps;
    pr.s.DiffTestPrecision = s.DiffTestPrecision;
    DiffInterPop test;
    test.samples = &pr.samples;
    test.run_settings = &pr.s;
    initialize_ran3(-seed);
    if (pair.a < 0) {
      test.make_sample_test();
    } else {
      test.first = pair.b;
      test.second = pair.a;
      test.make_diff_test();
    }
    ChainRun r;
    if (test.computed) {
      r.p = test.P;
      r.se = test.SE;
    }
    r.steps = test.steps;
    return r;
  }
};

// Repeated runs against the exact P: their mean within 4 sd / sqrt(R) (with the reference's
// own error) + 1 / steps; where P is neither near 0 nor near 1, the mean printed standard error
// within a factor 2 of the runs' standard deviation. One summary line for the record.
inline void expect_agrees(const std::string& name, const std::vector<ChainRun>& runs, const Exact& exact) {
  std::vector<double> p, se;
  long steps = 0;
  int zero = 0;  // runs that print 0 +- 0
  for (const ChainRun& r : runs) {
    p.push_back(r.p);
    se.push_back(r.se);
    steps = std::max(steps, r.steps);
    zero += r.p == 0.0 && r.se == 0.0;
  }
  const exacttest::Spread sp = exacttest::spread(p);
  const exacttest::Spread printed = exacttest::spread(se);
  const double R = static_cast<double>(runs.size());
  std::printf("%-40s exact %.5f mean P %.5f runs' sd %.5f mean s.e. %.5f, %d of %zu runs 0 +- 0\n", name.c_str(),
              exact.p, sp.mean, sp.sd, printed.mean, zero, runs.size());
  EXPECT_NEAR(sp.mean, exact.p, 4.0 * std::sqrt(sp.sd * sp.sd / R + exact.se * exact.se) + 1.0 / steps);
  if (exact.p > 0.02 && exact.p < 0.98) {
    EXPECT_GT(printed.mean, sp.sd / 2.0) << "printed s.e. too small";
    EXPECT_LT(printed.mean, sp.sd * 2.0) << "printed s.e. too large";
  }
}

// P of the Kolmogorov-Smirnov statistic of x against the uniform distribution on [0, 1]
// (Stephens' approximation of the small-sample distribution).
inline double ks_uniform_p(std::vector<double> x) {
  std::sort(x.begin(), x.end());
  const double n = static_cast<double>(x.size());
  double D = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    D = std::max(D, (static_cast<double>(i) + 1.0) / n - x[i]);
    D = std::max(D, x[i] - static_cast<double>(i) / n);
  }
  const double t = (std::sqrt(n) + 0.12 + 0.11 / std::sqrt(n)) * D;
  double q = 0.0;
  for (int j = 1; j <= 100; ++j) q += 2.0 * (j % 2 ? 1.0 : -1.0) * std::exp(-2.0 * j * j * t * t);
  return std::clamp(q, 0.0, 1.0);
}

}  // namespace chainstats
