// The coalescent genealogy, its mutations and the scratch sample read from its tips.
#include "engine/within/coalescent.h"

#include <cmath>
#include <iostream>
#include <new>
#include <string>

#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "engine/data/haplodef.h"
#include "engine/within/popgenetics.h"

// These statics are shared by all trees, so only one placement can be under way at a time.
// sprinkle_mutations resizes and zeroes hits, while _tot_mut has to be zeroed by the caller
// beforehand.
std::vector<long> TNode::hits;
GammaRates TNode::mut_rates;
int TNode::node_count = 0;
int TNode::_tot_mut = 0;

namespace {

// The seed is a local set to 1 at each call, so progress through the random sequence rests on the
// state that ran3 keeps itself.
double deviate() {
  long seed = 1;
  return ran3(&seed);
}

}  // namespace

// Each site gets a weight, then all are divided by their sum so that they can serve as
// probabilities. With a = 0, 4 sites, class_sites 2 and a class rate of 3, the weights 3, 3, 1, 1
// sum to 8 and become 0.375, 0.375, 0.125, 0.125.
void GammaRates::draw(double class_rate_used) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    double r;
    if (a > 0.0)
      r = gamma_dev(a);
    else
      r = i < class_sites ? class_rate_used : 1.0;
    rates[static_cast<std::size_t>(i)] = r;
    sum += r;
  }
  // A zero sum leaves the rates as drawn instead of dividing by zero.
  if (sum > 0.0)
    for (double& r : rates) r /= sum;
}

int GammaRates::build(const int sites, const double& shape, const float& rate, const float& fraction) {
  n = sites;
  a = shape;
  class_sites = static_cast<int>(sites * fraction + 1.0f);
  class_rate = rate;
  if (n <= 0) return 0;
  rates.assign(static_cast<std::size_t>(n), 0.0);
  draw(class_rate);
  return n;
}

int GammaRates::get_new_rates(const int sites, const double& shape, const double& rate, const double& fraction) {
  class_sites = static_cast<int>(sites * fraction + 1.0);
  // rates must hold one entry per site, so another number of sites needs a full build; otherwise
  // the vector is kept and refilled.
  if (sites != n) return build(sites, shape, static_cast<float>(rate), static_cast<float>(fraction));
  draw(rate);
  return n;
}

TNode::TNode() { id = ++node_count; }

// Works from the root down: a node completes its own sequence before its children copy it. The m
// mutations of its own branch are not in the returned total; the parent adds them.
int TNode::add_mutations(const float& rate, long* seed, const int& m, const int& nsites, const Mut_Type& type,
                         const float& gamma_a, const float& transition_ratio) {
  sites = nsites;
  const std::size_t L = static_cast<std::size_t>(nsites);
  if (ancestor != nullptr) {
    sequence = ancestor->sequence;  // same size after the first replicate: no allocation
  } else {
    sequence.resize(L);
    for (std::size_t i = 0; i < L; ++i)
      sequence[i] = type == NUCLEOTIDE ? static_cast<int>(4.0 * ran3(seed)) : 0;
  }
  mutations = m;
  for (int j = 0; j < m; ++j) {
    int site;
    if (std::fabs(gamma_a) >= 1e-7f) {
      const double u = ran3(seed);
      double cumulative = 0.0;
      // The last site is the fallback when rounding leaves the cumulative sum at or below the
      // deviate.
      site = nsites - 1;
      for (int i = 0; i < nsites; ++i) {
        cumulative += mut_rates.rates[static_cast<std::size_t>(i)];
        // With rates 0.375, 0.375, 0.125, 0.125 and a deviate of 0.5, the sums run 0.375, 0.75 and
        // site 1 is chosen.
        if (cumulative > u) {
          site = i;
          break;
        }
      }
    } else if (_tot_mut < nsites) {
      // Under equal rates each new mutation takes a site of its own, in order, until all sites
      // have been hit once; only later ones fall on random sites. This needs _tot_mut to start
      // from 0 in each replicate.
      site = _tot_mut;
    } else {
      site = index_from_deviate(ran3(seed), nsites);
    }
    ++hits[static_cast<std::size_t>(site)];
    int& state = sequence[static_cast<std::size_t>(site)];
    switch (type) {
      case STEPWISE:
        state += ran3(seed) < 0.5 ? -1 : 1;
        break;
      case TWO_STATE:
        state = state == 0 ? 1 : 0;
        break;
      case NUCLEOTIDE: {
        // 0 A, 1 G, 2 C, 3 T: transitions A-G and C-T.
        static const int transition[4] = {1, 0, 3, 2};
        // A transversion changes the chemical class: A or G becomes C or T, and the reverse.
        static const int transversion[4][2] = {{2, 3}, {2, 3}, {0, 1}, {0, 1}};
        if (state < 0 || state > 3) break;
        if (ran3(seed) < transition_ratio)
          state = transition[state];
        else
          state = transversion[state][ran3(seed) < 0.5 ? 0 : 1];
        break;
      }
      case HIT_COUNT:
        // hits was incremented above and counts over the whole tree, so each mutation at a site
        // yields a state not seen there before in this placement: 1, then 2, then 3.
        state = static_cast<int>(hits[static_cast<std::size_t>(site)]);
        break;
    }
    ++_tot_mut;
  }
  int total = 0;
  for (TNode* child : {left, right}) {
    if (child == nullptr) continue;
    // The Poisson mean is branch length times rate: a parent at time 1.2, a child at 0.4 and a
    // rate of 2.5 give a mean of 2.
    const int k = static_cast<int>(poidev(static_cast<float>((time - child->time) * rate), seed));
    total += k + child->add_mutations(rate, seed, k, nsites, type, gamma_a, transition_ratio);
  }
  return total;
}

TListNode::TListNode(const int n, TNode* tree) {
  if (tree == nullptr) return;
  size = n;
  nodes.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Nodes are reused between replicates, so a tip must lose any former links, or add_mutations
    // would descend through them.
    TNode& t = tree[i];
    t.time = 0.0;
    t.left = t.right = nullptr;
    nodes[static_cast<std::size_t>(i)] = &t;
  }
}

int TTree::allocate_tree(const int& size) {
  n = size;
  // Clearing first gives each node its default values again; pointers into the former nodes become
  // invalid.
  nodes.clear();
  if (n > 0) nodes.resize(static_cast<std::size_t>(2 * n - 1));
  return 1;
}

int TTree::build_tree() {
  // A single gene copy needs one node, which is both tip and root, and the loops over k are then
  // skipped.
  if (n < 1 || nodes.size() < static_cast<std::size_t>(2 * n - 1)) return 1;
  TListNode lineages(n, nodes.data());
  for (int i = 0; i < 2 * n - 1; ++i) nodes[static_cast<std::size_t>(i)].ancestor = nullptr;
  double t = 0.0;
  for (int k = n; k >= 2; --k) {
    // The wait while k lineages remain is exponential with mean 2 / (k(k - 1)): 1/6 for k = 4, 1
    // for k = 2. Using 1 minus the deviate avoids the logarithm of 0 when the deviate is 0.
    t += -2.0 * std::log(1.0 - deviate()) / (static_cast<double>(k) * (k - 1));
    nodes[static_cast<std::size_t>(2 * n - k)].time = t;
  }
  for (int k = n; k >= 2; --k) {
    TNode& c = nodes[static_cast<std::size_t>(2 * n - k)];
    // Picks two different lineages without a retry: the last active one fills slot i, then j is
    // drawn among the k - 1 left and its slot takes the new node. With tips 0, 1, 2, i = 0 and j =
    // 1, node 3 joins tips 0 and 1, and the active list becomes 2, 3.
    const int i = index_from_deviate(deviate(), k);
    TNode* a = lineages.nodes[static_cast<std::size_t>(i)];
    a->ancestor = &c;
    c.left = a;
    lineages.nodes[static_cast<std::size_t>(i)] = lineages.nodes[static_cast<std::size_t>(k - 1)];
    const int j = index_from_deviate(deviate(), k - 1);
    TNode* b = lineages.nodes[static_cast<std::size_t>(j)];
    b->ancestor = &c;
    c.right = b;
    lineages.nodes[static_cast<std::size_t>(j)] = &c;
  }
  return 1;
}

int TTree::compute_hapl_freq() {
  for (int i = 0; i < n; ++i) {
    nodes[static_cast<std::size_t>(i)].first_of_haplotype = 1;
    nodes[static_cast<std::size_t>(i)].haplotype_count = 1;
  }
  // A tip already merged may still come up as a, but its later twins were cleared by the same
  // first tip, so no tip is counted twice.
  for (int i = 0; i < n; ++i) {
    TNode& a = nodes[static_cast<std::size_t>(i)];
    for (int j = i + 1; j < n; ++j) {
      TNode& b = nodes[static_cast<std::size_t>(j)];
      if (b.first_of_haplotype && b.sequence == a.sequence) {
        b.first_of_haplotype = 0;
        a.haplotype_count += b.haplotype_count;
      }
    }
  }
  return 1;
}

int& PopGenetics::sprinkle_mutations(const float& rate, const int& sites, const Mut_Type& type, const float& gamma_a,
                                     const float& class_rate, const float& class_fraction,
                                     const float& transition_ratio) {
  NbMutations = 0;
  // No site, or no tree: nothing to place.
  if (sites <= 0 || Tree.n < 1) return NbMutations;
  // The hits are sized and zeroed for each placement, whatever the number of sites before.
  TNode::hits.assign(static_cast<std::size_t>(sites), 0);
  if (gamma_a != 0.0f) {
    if (TNode::mut_rates.n == 0)
      TNode::mut_rates.build(sites, gamma_a, class_rate, class_fraction);
    else
      TNode::mut_rates.get_new_rates(sites, gamma_a, class_rate, class_fraction);
  }
  long seed = 1;
  // The root has no branch above it, hence 0 mutations there; the returned total therefore covers
  // the whole tree.
  NbMutations = Tree.root().add_mutations(rate, &seed, 0, sites, type, gamma_a, transition_ratio);
  return NbMutations;
}

int PopGenetics::read_simulated_sample(const TTree& tree, Haplo_DB& definitions, const Mut_Type& type) {
  if (tree.n < 1) return 1;
  const int sites = tree.nodes[0].sites;
  if (sites == 0) return 1;
  // The cast is needed because compute_hapl_freq writes the haplotype marks and counts into the
  // tips.
  TTree& t = const_cast<TTree&>(tree);
  t.compute_hapl_freq();
  entry_count = 0;
  sample_size = static_cast<float>(tree.n);
  haplo_list.clear();
  int total = 0;
  HaploDef def;
  def.data.reserve(static_cast<std::size_t>(sites));
  for (int i = 0; i < tree.n; ++i) {
    const TNode& tip = tree.nodes[static_cast<std::size_t>(i)];
    if (!tip.first_of_haplotype) continue;
    ++entry_count;
    total += tip.haplotype_count;
    if (tip.sequence.empty()) continue;
    def.data.clear();
    for (int state : tip.sequence) {
      if (type == TWO_STATE) {
        def.data += state == 1 ? '1' : '0';
      } else {
        static const char bases[4] = {'A', 'G', 'C', 'T'};
        def.data += state >= 0 && state <= 3 ? bases[state] : 'A';
      }
    }
    def.id = std::to_string(i + 1);
    def.matrix_index = -1;
    // The identifiers are the tip numbers: the definition just added is the first with its id.
    haplo_list.emplace_back(definitions.append(def), tip.haplotype_count);
  }
  // The counts of the first tips must add up to all tips, since each tip is either a first one or
  // merged into one.
  if (total != tree.n) {
    E.error(ERROR, "PopGenetics::read_simulated sample()", Msg::haplotypic_data_unreadable);
    return 0;
  }
  return 1;
}
