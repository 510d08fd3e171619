// Genealogies and mutations of the coalescent simulation against the moments of the neutral
// model, and the scratch sample read from the tips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/data/haplodef.h"
#include "engine/within/popul_dna.h"
#include "engine/within/popul_rflp.h"
#include "tests/within/neutrality_test_util.h"

namespace {

using Coalescent = withintest::NeutralityTest;

struct TipSummary {
  int S = 0;
  double pi = 0.0;
  int haplotypes = 0;
  std::vector<int> polymorphic;
};

TipSummary summarise(TTree& tree) {
  TipSummary t;
  const int n = tree.n;
  const int L = tree.nodes[0].sites;
  for (int site = 0; site < L; ++site) {
    int counts[8] = {};
    for (int i = 0; i < n; ++i) ++counts[tree.nodes[static_cast<std::size_t>(i)].sequence[static_cast<std::size_t>(site)] & 7];
    int present = 0;
    double same_pairs = 0.0;
    for (int c : counts) {
      present += c > 0;
      same_pairs += c * (c - 1) / 2.0;
    }
    if (present > 1) {
      ++t.S;
      t.polymorphic.push_back(site);
    }
    t.pi += (n * (n - 1) / 2.0 - same_pairs) / (n * (n - 1) / 2.0);
  }
  tree.compute_hapl_freq();
  for (int i = 0; i < n; ++i) t.haplotypes += tree.nodes[static_cast<std::size_t>(i)].first_of_haplotype;
  return t;
}

TEST_F(Coalescent, SegregatingSitesDiversityAndHaplotypesFollowTheNeutralModel) {
  // n = 10, theta = 5, 1000 sites: E[S] = theta a1, Var S = theta a1 + theta^2 a2, E[pi] = theta;
  // the tolerances are 4 standard errors of 20 000 replicates.
  PopulDNA p;
  p.sample_size = 10.0f;
  long seed = -1234;
  ran3(&seed);
  p.Tree.allocate_tree(10);
  const int R = 20000;
  double S = 0.0, S2 = 0.0, pi = 0.0, k = 0.0;
  for (int r = 0; r < R; ++r) {
    TNode::node_count = TNode::_tot_mut = 0;
    p.Tree.build_tree();
    TNode::node_count = TNode::_tot_mut = 0;
    const int placed = p.sprinkle_mutations(2.5f, 1000, NUCLEOTIDE, 0.0f, 1.0f, 1.0f, 0.33f);
    const TipSummary t = summarise(p.Tree);
    ASSERT_EQ(placed, p.NbMutations);
    if (placed < 1000) {
      // Fewer mutations than sites: each lands on a new site, in site order.
      ASSERT_EQ(t.S, placed);
      for (int i = 0; i < t.S; ++i) ASSERT_EQ(t.polymorphic[static_cast<std::size_t>(i)], i);
    }
    S += t.S;
    S2 += static_cast<double>(t.S) * t.S;
    pi += t.pi;
    k += t.haplotypes;
  }
  const double mean_S = S / R;
  EXPECT_NEAR(mean_S, 14.1448, 0.21);
  EXPECT_NEAR((S2 - S * S / R) / (R - 1), 52.639, 3.2);
  EXPECT_NEAR(pi / R, 5.0, 0.085);
  EXPECT_NEAR(k / R, 5.8411, 0.04);
}

TEST_F(Coalescent, TreeShape) {
  PopulDNA p;
  long seed = -77;
  ran3(&seed);
  // One gene copy: nothing drawn, the root is the only tip.
  p.Tree.allocate_tree(1);
  EXPECT_EQ(p.Tree.build_tree(), 1);
  ASSERT_EQ(p.Tree.nodes.size(), 1u);
  EXPECT_EQ(&p.Tree.root(), &p.Tree.nodes[0]);
  EXPECT_EQ(p.Tree.root().left, nullptr);

  p.Tree.allocate_tree(6);
  ASSERT_EQ(p.Tree.nodes.size(), 11u);
  for (int rep = 0; rep < 50; ++rep) {
    p.Tree.build_tree();
    // Every node but the root has one ancestor, older than itself; every internal node two children.
    for (int i = 0; i < 10; ++i) {
      const TNode& x = p.Tree.nodes[static_cast<std::size_t>(i)];
      ASSERT_NE(x.ancestor, nullptr);
      EXPECT_GT(x.ancestor->time, x.time);
      EXPECT_TRUE(x.ancestor->left == &x || x.ancestor->right == &x);
    }
    EXPECT_EQ(p.Tree.root().ancestor, nullptr);
    for (int i = 6; i < 11; ++i) {
      EXPECT_NE(p.Tree.nodes[static_cast<std::size_t>(i)].left, nullptr);
      EXPECT_NE(p.Tree.nodes[static_cast<std::size_t>(i)].right, nullptr);
    }
    for (int i = 0; i < 6; ++i) EXPECT_EQ(p.Tree.nodes[static_cast<std::size_t>(i)].time, 0.0);
  }
}

TEST_F(Coalescent, HitsFollowTheNumberOfSitesOfEachPlacement) {
  PopulDNA p;
  long seed = -99;
  ran3(&seed);
  p.Tree.allocate_tree(8);
  for (int sites : {30, 12, 30, 0, 5}) {
    SCOPED_TRACE(sites);
    TNode::node_count = TNode::_tot_mut = 0;
    p.Tree.build_tree();
    TNode::node_count = TNode::_tot_mut = 0;
    const int placed = p.sprinkle_mutations(20.0f, sites, NUCLEOTIDE, 0.0f, 1.0f, 1.0f, 0.33f);
    if (sites == 0) {
      EXPECT_EQ(placed, 0);
      continue;
    }
    ASSERT_EQ(TNode::hits.size(), static_cast<std::size_t>(sites));
    long total = 0;
    for (long h : TNode::hits) total += h;
    EXPECT_EQ(total, placed);
    EXPECT_GT(placed, 0);
    EXPECT_EQ(p.Tree.nodes[0].sequence.size(), static_cast<std::size_t>(sites));
  }
  const std::string log = errors();
  EXPECT_EQ(log.find("hits vector has a bad size"), std::string::npos) << log;
}

TEST_F(Coalescent, ScratchSampleFromTheTips) {
  // Tips with equal sequences make one definition named after the first of them.
  PopulRFLP p;
  p.Tree.allocate_tree(5);
  const std::vector<std::vector<int>> tips = {{0, 1, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}};
  for (int i = 0; i < 5; ++i) {
    p.Tree.nodes[static_cast<std::size_t>(i)].sequence = tips[static_cast<std::size_t>(i)];
    p.Tree.nodes[static_cast<std::size_t>(i)].sites = 3;
  }
  for (const Mut_Type type : {TWO_STATE, NUCLEOTIDE}) {
    PopulRFLP scratch;
    Haplo_DB definitions("no_name");
    ASSERT_EQ(scratch.read_simulated_sample(p.Tree, definitions, type), 1);
    EXPECT_EQ(scratch.entry_count, 3);
    EXPECT_EQ(scratch.sample_size, 5.0f);
    ASSERT_EQ(scratch.haplo_list.size(), 3u);
    const std::vector<std::string> ids = {"1", "2", "4"};
    const std::vector<int> counts = {2, 1, 2};
    const std::vector<std::string> data = type == TWO_STATE ? std::vector<std::string>{"010", "110", "000"}
                                                             : std::vector<std::string>{"AGA", "GGA", "AAA"};
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(scratch.haplo_list[i].hapl->id, ids[i]);
      EXPECT_EQ(scratch.haplo_list[i].hapl->data, data[i]);
      EXPECT_EQ(scratch.haplo_list[i].count, counts[i]);
      EXPECT_EQ(scratch.haplo_list[i].hapl, definitions.find_id(ids[i]));
    }
  }
}

TEST_F(Coalescent, NucleotideChangesByTheTransitionRatio) {
  // One mutation per replicate on a two-tip tree: a transition with probability 0.33, each
  // transversion with 0.335.
  PopulDNA p;
  long seed = -4321;
  ran3(&seed);
  p.Tree.allocate_tree(2);
  const int R = 20000;
  int transitions = 0, changes = 0;
  for (int r = 0; r < R; ++r) {
    TNode::node_count = TNode::_tot_mut = 0;
    p.Tree.build_tree();
    TNode::node_count = TNode::_tot_mut = 0;
    if (p.sprinkle_mutations(0.3f, 1, NUCLEOTIDE, 0.0f, 1.0f, 1.0f, 0.33f) != 1) continue;
    const int a = p.Tree.nodes[0].sequence[0], b = p.Tree.nodes[1].sequence[0];
    ASSERT_NE(a, b);
    ++changes;
    // 0 A, 1 G, 2 C, 3 T
    if (a / 2 == b / 2) ++transitions;
  }
  ASSERT_GT(changes, 2000);
  const double f = static_cast<double>(transitions) / changes;
  EXPECT_NEAR(f, 0.33, 4.0 * std::sqrt(0.33 * 0.67 / changes));
}

TEST_F(Coalescent, SiteRates) {
  long seed = -555;
  ran3(&seed);
  GammaRates g;
  // Two classes: the first trunc(n q + 1) sites at the class rate, the others at 1, normalised.
  ASSERT_EQ(g.build(10, -1.0, 3.0f, 0.2f), 10);
  EXPECT_EQ(g.class_sites, 3);
  double sum = 0.0;
  for (int i = 0; i < 10; ++i) {
    EXPECT_NEAR(g.rates[static_cast<std::size_t>(i)], (i < 3 ? 3.0 : 1.0) / 16.0, 1e-12) << i;
    sum += g.rates[static_cast<std::size_t>(i)];
  }
  EXPECT_NEAR(sum, 1.0, 1e-12);
  // Gamma rates of shape 2 over 2000 sites: normalised, with the spread of the gamma (cv 1/sqrt 2).
  ASSERT_EQ(g.get_new_rates(2000, 2.0, 1.0, 1.0), 2000);
  double mean = 0.0, sq = 0.0;
  for (double r : g.rates) {
    mean += r;
    sq += r * r;
  }
  EXPECT_NEAR(mean, 1.0, 1e-9);
  mean /= 2000.0;
  const double cv = std::sqrt(sq / 2000.0 - mean * mean) / mean;
  EXPECT_NEAR(cv, 1.0 / std::sqrt(2.0), 0.05);
  // The same number of sites is redrawn in place, keeping the stored shape.
  const std::vector<double> before = g.rates;
  ASSERT_EQ(g.get_new_rates(2000, 2.0, 1.0, 1.0), 2000);
  EXPECT_NE(g.rates, before);
  EXPECT_EQ(g.a, 2.0);
  EXPECT_EQ(g.build(0, 1.0, 1.0f, 1.0f), 0);

  // Mutations placed through the rates land on sites of positive rate only.
  PopulDNA p;
  p.Tree.allocate_tree(6);
  TNode::mut_rates = GammaRates();
  TNode::node_count = TNode::_tot_mut = 0;
  p.Tree.build_tree();
  const int placed = p.sprinkle_mutations(30.0f, 50, TWO_STATE, -1.0f, 0.0f, 0.5f, 0.33f);
  ASSERT_GT(placed, 0);
  EXPECT_EQ(TNode::mut_rates.n, 50);
  for (int i = 0; i < TNode::mut_rates.class_sites; ++i) EXPECT_EQ(TNode::hits[static_cast<std::size_t>(i)], 0) << i;
  TNode::mut_rates = GammaRates();
}

}  // namespace
