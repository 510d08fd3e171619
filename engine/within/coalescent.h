#pragma once
// Genealogies of n gene copies under the Kingman coalescent, mutations placed on their branches,
// and the relative mutation rates of the sites.
#include <vector>

// The model of sequence change.
enum Mut_Type { STEPWISE = 0, TWO_STATE = 1, NUCLEOTIDE = 2, HIT_COUNT = 3 };

// Relative mutation rates of the sites, summing to 1 after each build.
class GammaRates {
public:
  // Rates of n sites: gamma deviates of shape a when a > 0, else class_rate for the first
  // trunc(n class_fraction + 1) sites and 1 for the others. Returns the number of sites.
  int build(const int n, const double& a, const float& class_rate, const float& class_fraction);
  // The same, but a table of n sites already built is redrawn in place.
  int get_new_rates(const int n, const double& a, const double& class_rate, const double& class_fraction);

  std::vector<double> rates;
  double a = 0.0;
  double class_rate = 1.0;
  int class_sites = 1;
  int n = 0;

private:
  void draw(double class_rate_used);
};

class TNode {
public:
  TNode();

  // Places mutations on the branch above this node (mutations of them) and, by Poisson numbers
  // along the branches, on the whole subtree; returns the number placed below this node.
  int add_mutations(const float& rate, long* seed, const int& mutations, const int& sites, const Mut_Type& type,
                    const float& gamma_a, const float& transition_ratio);

  double time = 0.0;
  TNode* left = nullptr;
  TNode* right = nullptr;
  TNode* ancestor = nullptr;
  std::vector<int> sequence;  // empty until mutations are placed
  int sites = 0;
  int mutations = 0;
  int id = 0;
  char first_of_haplotype = 1;
  int haplotype_count = 1;

  // Mutations received by each site in the current placement.
  static std::vector<long> hits;
  static GammaRates mut_rates;
  static int node_count;
  static int _tot_mut;
};

// The active lineages while a tree is built.
class TListNode {
public:
  // The first size nodes of tree, each reset to a tip at time 0.
  TListNode(const int size, TNode* tree);

  int size = 0;
  std::vector<TNode*> nodes;
};

class TTree {
public:
  TTree() = default;
  // A tree is never copied with its sample: the copy is empty.
  TTree(const TTree&) {}
  TTree& operator=(const TTree&) { return *this; }

  // 2n - 1 nodes: tips 0 .. n - 1, internal nodes n .. 2n - 2 in order of creation, root last.
  int allocate_tree(const int& n);
  // A new random genealogy on the allocated nodes.
  int build_tree();
  // Marks the first tip of each distinct sequence and gives it the number of tips that carry it.
  int compute_hapl_freq();
  TNode& root() { return nodes[static_cast<std::size_t>(2 * n - 2)]; }

  int n = 0;
  std::vector<TNode> nodes;
};
