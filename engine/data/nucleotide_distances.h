#pragma once
// Nucleotide comparison, site classification, base composition and the seven pair distances of a
// DNA sample, over plain texts so that PopulDNA only forwards its members.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class RectMat;
class TriMat;

enum NucleotideChange { NO_CHANGE = 0, TRANSITION = 1, TRANSVERSION = 2, INDEL = 3, AMBIGUOUS_SUBSTITUTION = 4 };

// The change from r (reference or first letter) to c; upper-case IUPAC letters, '-' a gap.
NucleotideChange compare_nucleotides(const char& r, const char& c);
// R, Y, M, K, S, W, H, B, V, D, N.
bool is_ambiguity_code(char c);

// One haplotype of a sample: its data text and its number of gene copies.
struct SequenceEntry {
  std::string_view data;
  int count = 0;
};

struct DnaWeights {
  float transition = 1.0f;
  float transversion = 1.0f;
  float deletion = 1.0f;
};

// Reference letter per site: the first letter in list order that is neither an ambiguity code nor
// missing, else the first one not missing, else missing; locus separators of the first entry stay.
// Empty when there is no entry.
std::string build_arbitrary_dna_reference(const std::vector<SequenceEntry>& entries, char missing,
                                          char separator);

// What compare_DNA_sequences leaves: per-site flags and the counters the driver prints.
struct DnaSiteState {
  std::vector<char> transition_flags;
  std::vector<char> transversion_flags;  // 2: two different unambiguous transversions
  std::vector<char> indel_flags;
  std::vector<char> ambiguous_flags;
  std::vector<float> missing_fraction;
  std::vector<char> usable_mask;
  std::vector<char> polymorphic;
  int n_transitions = 0;
  int n_transversions = 0;
  int n_substitutions = 0;
  int n_indels = 0;
  int n_transition_sites = 0;
  int n_transversion_sites = 0;
  int n_substitution_sites = 0;
  int n_indel_sites = 0;
  int n_observed_sites = 0;
  int usable_count = 0;
  int polymorphic_count = 0;
};

// Classifies every site against reference. 0 when reference is empty, or (ERROR 140) when the
// sample size is 0: the arrays then stay allocated and the site counters unchanged.
int compare_DNA_sequences(DnaSiteState& st, std::string_view reference, const std::vector<SequenceEntry>& entries,
                          float sample_size, char missing, char separator, const DnaWeights& w,
                          float allowed_missing_level);

// Nucleotide composition in the order C, T, A, G.
struct BaseComposition {
  float freq[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float gc_content = 0.0f;
};
enum { BASE_C = 0, BASE_T = 1, BASE_A = 2, BASE_G = 3 };
// -1 for anything but C, T, A, G.
int base_index(char c);

// Computed once: true at once when a frequency is already above 0. False (ERROR 108) for no entry.
bool comp_nucl_freq(BaseComposition& bc, const std::vector<SequenceEntry>& entries);

// The composition of two texts over their usable sites (null mask: all), each base counted once;
// all 0 when no base was counted. Always 1.
int compute_pairwise_nucl_freq(BaseComposition& bc, std::string_view s1, std::string_view s2,
                               const std::vector<char>* usable_mask);

// Everything the pair routines read besides the two texts.
struct DnaPairInput {
  const std::vector<char>* usable_mask = nullptr;  // sites past its end are not usable
  char missing = '?';
  DnaWeights weights;
  float gamma_a = 0.0f;
  const BaseComposition* composition = nullptr;  // methods 4, 5, 6
};

// The working counters of the pair routines; each routine sets only the ones it uses.
struct DnaPairResult {
  float distance = 0.0f;
  float variance = 0.0f;
  int transitions = 0;
  int transversions = 0;
  int sites = 0;
  int differences = 0;
  float pair_table[4][4] = {};
};

// Pair routines: s1 is the later haplotype. False when the distance cannot be obtained.
bool diff_dist(std::string_view s1, std::string_view s2, const DnaPairInput& in, DnaPairResult& r);
bool p_dist(std::string_view s1, std::string_view s2, const DnaPairInput& in, DnaPairResult& r);
bool jk_dist(std::string_view s1, std::string_view s2, const DnaPairInput& in, DnaPairResult& r);
bool kim2p_dist(std::string_view s1, std::string_view s2, const DnaPairInput& in, DnaPairResult& r);
bool tajnei_dist(std::string_view s1, std::string_view s2, const DnaPairInput& in, DnaPairResult& r);
bool tamura_dist(std::string_view s1, std::string_view s2, const DnaPairInput& in, DnaPairResult& r);
bool tamnei_dist(std::string_view s1, std::string_view s2, const DnaPairInput& in, DnaPairResult& r);

// The routine of a distance method: 0 diff, 1 JC, 2 K2P, 3 p, 4 TN, 5 Tamura, 6 TN93, else diff.
bool dna_pair_distance(int method, std::string_view s1, std::string_view s2, const DnaPairInput& in,
                       DnaPairResult& r);
// Methods 4, 5 and 6 need the base composition.
inline bool dna_method_needs_composition(int method) { return method >= 4 && method <= 6; }
// Methods 1 to 6 give distances per site; every other code counts the differences.
inline bool dna_method_per_site(int method) { return method >= 1 && method <= 6; }
// The pairwise difference (every method not 1, 2, 4, 5 or 6) and its proportion (3) never refuse
// a pair nor report anything.
inline bool dna_method_never_fails(int method) { return method == 3 || method < 1 || method > 6; }

// Called after each row of a matrix; false stops the computation.
using RowDone = std::function<bool()>;

// The haplotype distance matrix of a sample: n x n, distances below the diagonal, their standard
// deviations above it, 0 on the diagonal; scaled by usable_count when scale_to_sites is set and
// method is not 0. Methods 4 to 6 first compute the composition (comp_nucl_freq), and every pair
// reads it from composition in place of in.composition. On success matrix holds the new
// matrix and max_distance the largest distance (truncated); on any failure (empty list ERROR 108,
// sequences of unequal length or a refused pair ERROR 136, a stop) matrix is reset and 0 returned.
int dna_distance_matrix(const std::vector<SequenceEntry>& entries, int method, DnaPairInput in,
                        BaseComposition& composition, DnaPairResult& work, int scale_to_sites, int usable_count,
                        std::unique_ptr<RectMat>& matrix, int& max_distance, const RowDone& row_done = {});
// The distances alone, into the lower triangle (created at n; emptied on failure).
int dna_distance_matrix(const std::vector<SequenceEntry>& entries, int method, DnaPairInput in,
                        BaseComposition& composition, DnaPairResult& work, int scale_to_sites, int usable_count,
                        TriMat& triangle, int& max_distance, const RowDone& row_done = {});
