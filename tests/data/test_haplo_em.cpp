// The EM steps against haplo.stats::haplo.em on the samples of fixtures/data/haplo_em.txt
// (made by fixtures/data/make_haplo_em.R). haplo.em's lnlike sums ln(sum of p1 p2 over the
// unordered pairs, doubled for two different haplotypes), as calc_ln_likelihood does: no constant
// lies between the two, which the first test checks with a brute-force likelihood.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/numerics.h"
#include "tests/data/data_test_util.h"
#include "tests/support/test_support.h"

namespace {

using datatest::brute_force;
using datatest::names;
using datatest::pheno;
using datatest::recessive_first;

struct HaploEmCase {
  std::string name;
  bool recessive = false;
  std::vector<std::pair<std::string, std::string>> individuals;
  std::map<std::string, double> freq;  // haplo.em's estimates by allele text
  double lnlike = 0.0;
};

std::vector<HaploEmCase> load_cases() {
  std::ifstream in(testsupport::fixture("data/haplo_em.txt"));
  std::vector<HaploEmCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string key;
    s >> key;
    if (key == "case") {
      cases.emplace_back();
      int r = 0;
      s >> cases.back().name >> r;
      cases.back().recessive = r != 0;
    } else if (key == "ind") {
      std::string a, b;
      s >> a >> b;
      cases.back().individuals.emplace_back(a, b);
    } else if (key == "hap") {
      std::string h;
      double f = 0.0;
      s >> h >> f;
      cases.back().freq[h] = f;
    } else if (key == "lnlike") {
      s >> cases.back().lnlike;
    }
  }
  return cases;
}

// The phenotype and haplotype data bases of a sample, built as the EM estimation builds them.
struct Estimation {
  TAlleleDB adb;
  TPhenDB pdb;
  TPopHaploDB hdb;

  explicit Estimation(const HaploEmCase& c) {
    if (c.recessive) recessive_first(adb, static_cast<int>(c.individuals.front().first.size()));
    for (const auto& [a, b] : c.individuals) pdb.append(pheno(adb, a, b));
    pdb.convert_freq_to_real();
    pdb.check_pheno_redundancy();
    pdb.build_all_genotypes(hdb, &adb, c.recessive ? 1 : 0);
  }
  std::map<std::string, double> frequencies() const {
    std::map<std::string, double> f;
    for (int i = 0; i < hdb.size(); ++i) f[names(hdb[i])] = hdb[i].freq;
    return f;
  }
};

// Log-likelihood of the sample under the frequencies f, over every allele placement.
double brute_force_lnL(const HaploEmCase& c, const std::map<std::string, double>& f) {
  const auto at = [&](const std::string& h) {
    const auto it = f.find(h);
    return it == f.end() ? 0.0 : it->second;
  };
  double L = 0.0;
  for (const auto& [a, b] : c.individuals) {
    double P = 0.0;
    for (const auto& [h1, h2] : brute_force(a, b, c.recessive)) P += (h1 == h2 ? 1.0 : 2.0) * at(h1) * at(h2);
    L += std::log(P);
  }
  return L;
}

// Loci shown homozygous for an allele other than r, which may hide r.
int hidden_loci(const std::string& a, const std::string& b) {
  int n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += a[i] == b[i] && a[i] != 'r';
  return n;
}

class HaploEmTest : public ::testing::Test {
protected:
  void SetUp() override {
    cases = load_cases();
    ASSERT_EQ(cases.size(), 6u);
  }
  std::vector<HaploEmCase> cases;
};

TEST_F(HaploEmTest, SamplesCoverTwoAndThreeLociAndHiddenRecessiveAlleles) {
  std::set<std::size_t> loci;
  std::set<int> hidden;
  for (const HaploEmCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_GE(c.individuals.size(), 20u);
    EXPECT_LE(c.individuals.size(), 60u);
    loci.insert(c.individuals.front().first.size());
    double total = 0.0;
    for (const auto& [h, f] : c.freq) total += f;
    EXPECT_NEAR(total, 1.0, 1e-8);
    if (c.recessive)
      for (const auto& [a, b] : c.individuals) hidden.insert(hidden_loci(a, b));
  }
  EXPECT_EQ(loci, (std::set<std::size_t>{2, 3}));
  EXPECT_TRUE(hidden.count(1) && hidden.count(2) && hidden.count(3));
}

TEST_F(HaploEmTest, LikelihoodAtTheirEstimatesIsTheirs) {
  for (const HaploEmCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Same definition of the likelihood, independently of our genotype lists.
    EXPECT_NEAR(brute_force_lnL(c, c.freq), c.lnlike, 1e-6);

    Estimation e(c);
    std::set<std::string> ours;
    for (int i = 0; i < e.hdb.size(); ++i) ours.insert(names(e.hdb[i]));
    for (const auto& [h, f] : c.freq) EXPECT_TRUE(ours.count(h)) << h;
    for (int i = 0; i < e.hdb.size(); ++i) {
      const auto it = c.freq.find(names(e.hdb[i]));
      e.hdb[i].freq = it == c.freq.end() ? 0.0f : static_cast<float>(it->second);
    }
    e.pdb.update_genotypes();
    EXPECT_NEAR(e.pdb.calc_ln_likelihood(), c.lnlike, 1e-3);

    // At the maximum one more EM step moves nothing.
    e.pdb.update_hapl_freq(e.hdb);
    for (int i = 0; i < e.hdb.size(); ++i) {
      const auto it = c.freq.find(names(e.hdb[i]));
      EXPECT_NEAR(e.hdb[i].freq, it == c.freq.end() ? 0.0 : it->second, 2e-5) << names(e.hdb[i]);
    }
  }
}

TEST_F(HaploEmTest, IteratedStepsReachTheirMaximum) {
  initialize_ran3(-17);
  for (const HaploEmCase& c : cases) {
    SCOPED_TRACE(c.name);
    Estimation e(c);
    // Several random starts, the best kept, as the estimation does.
    double best = kZeroLikelihood;
    std::map<std::string, double> best_freq;
    for (int start = 0; start < 5; ++start) {
      e.hdb.assign_rand_init_freq(1000);
      int iterations = 0;
      for (; iterations < 100000; ++iterations) {
        e.pdb.update_genotypes();
        e.pdb.update_hapl_freq(e.hdb);
        if (e.hdb.convergence(1e-7f)) break;
      }
      EXPECT_LT(iterations, 100000);
      e.pdb.update_genotypes();
      const double lnL = e.pdb.calc_ln_likelihood();
      if (lnL > best) {
        best = lnL;
        best_freq = e.frequencies();
      }
    }
    EXPECT_NEAR(best, c.lnlike, 1e-3);
    for (const auto& [h, f] : best_freq) {
      const auto it = c.freq.find(h);
      EXPECT_NEAR(f, it == c.freq.end() ? 0.0 : it->second, 2e-4) << h;
    }
  }
}

}  // namespace
