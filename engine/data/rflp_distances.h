#pragma once
// Reference haplotype, site classification and the two pair distances of an RFLP sample (one
// character per restriction site: 1 present, 0 absent, '-' deleted).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/nucleotide_distances.h"

class RectMat;
class TriMat;

// Per site the character of the first entry that is not missing (missing when all are).
std::string build_arbitrary_rflp_reference(const std::vector<SequenceEntry>& entries, char missing);

struct RflpSiteState {
  std::vector<char> substitution_flags;
  std::vector<char> indel_flags;  // set only when indels count
  std::vector<float> missing_fraction;
  std::vector<char> usable_mask;
  std::vector<char> polymorphic;
  int n_observed_sites = 0;
  int n_indel_sites = 0;
  int n_substitution_sites = 0;
  int usable_count = 0;
  int polymorphic_count = 0;
};

// 0 when reference is empty, or (ERROR 140) when the sample size is 0, the arrays then allocated.
int compare_RFLP_haplotypes(RflpSiteState& st, std::string_view reference, const std::vector<SequenceEntry>& entries,
                            float sample_size, char missing, char separator, float deletion_weight,
                            float allowed_missing_level);

struct RflpPairInput {
  const std::vector<char>* usable_mask = nullptr;  // null: every site usable
  int usable_count = 0;
  char missing = '?';
  float deletion_weight = 1.0f;
};

struct RflpPairResult {
  float distance = 0.0f;
  float variance = 0.0f;
  int differences = 0;
  int sites = 0;
};

// s1 is the later haplotype. False when the sample has no usable site.
bool diff_no_weight(std::string_view s1, std::string_view s2, const RflpPairInput& in, RflpPairResult& r);
bool p_diff(std::string_view s1, std::string_view s2, const RflpPairInput& in, RflpPairResult& r);
// Method 1 proportion of differences, any other number of differences.
inline bool rflp_method_per_site(int method) { return method == 1; }
bool rflp_pair_distance(int method, std::string_view s1, std::string_view s2, const RflpPairInput& in,
                        RflpPairResult& r);

// Matrix as for DNA (standard deviations above the diagonal). An existing matrix of the right size
// is reused; one of another size is replaced. On failure (ERROR 108, ERROR 136 for a refused pair or
// texts of unequal length, a stop) matrix is reset and 0 returned.
int rflp_distance_matrix(const std::vector<SequenceEntry>& entries, int method, const RflpPairInput& in,
                         RflpPairResult& work, int scale_to_sites, std::unique_ptr<RectMat>& matrix,
                         int& max_distance, const RowDone& row_done = {});
// The distances alone, into the lower triangle (created at n; emptied on failure).
int rflp_distance_matrix(const std::vector<SequenceEntry>& entries, int method, const RflpPairInput& in,
                         RflpPairResult& work, int scale_to_sites, TriMat& triangle, int& max_distance,
                         const RowDone& row_done = {});
