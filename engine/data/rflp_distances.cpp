/*
 * Turns the sites of an RFLP sample into a reference text, a mask of usable sites and pairwise
 * distances. The reference has to exist first, because compare_RFLP_haplotypes measures every
 * entry against it to fill an RflpSiteState. The pair functions take a mask and a count of usable
 * sites through RflpPairInput, and a count of 0 makes them refuse the pair. Both
 * rflp_distance_matrix overloads send their pairs through rflp_pairs and differ only in where they
 * store the results.
 */
#include "engine/data/rflp_distances.h"

#include <cmath>

#include "engine/core/errors.h"
#include "engine/core/rectmat.h"
#include "engine/core/trimat.h"
#include "engine/data/sequence_pairs.h"

// The first entry fixes the length: sites beyond it in later entries are ignored, and a shorter
// entry is passed over where it has no character. With '?' as missing, "?1?" and "01?" give "01?".
std::string build_arbitrary_rflp_reference(const std::vector<SequenceEntry>& entries, char missing) {
  if (entries.empty()) return std::string();
  std::string ref(entries.front().data);
  for (std::size_t i = 0; i < ref.size(); ++i) {
    ref[i] = missing;
    for (const SequenceEntry& e : entries)
      if (i < e.data.size() && e.data[i] != missing) {
        ref[i] = e.data[i];
        break;
      }
  }
  return ref;
}

// Works in two passes: the first sets flags and missing fractions site by site, the second derives
// the counts from them once the mask is settled. The counts other than n_observed_sites are
// therefore written only when the first pass completes.
int compare_RFLP_haplotypes(RflpSiteState& st, std::string_view reference, const std::vector<SequenceEntry>& entries,
                            float sample_size, char missing, char separator, float deletion_weight,
                            float allowed_missing_level) {
  if (reference.empty()) return 0;
  const std::size_t L = reference.size();
  st.substitution_flags.assign(L, 0);
  st.indel_flags.assign(L, 0);
  st.missing_fraction.assign(L, 0.0f);
  st.usable_mask.assign(L, 1);
  st.polymorphic.assign(L, 0);
  st.n_observed_sites = static_cast<int>(L);
  const bool count_indel = deletion_weight > 0.0f;

  for (std::size_t i = 0; i < L; ++i) {
    const char r = reference[i];
    if (r == missing || r == separator) {
      st.missing_fraction[i] = sample_size;
      st.usable_mask[i] = 0;
      // Separators are layout and leave the number of observed sites, while a site missing in the
      // reference still counts as observed.
      if (r == separator) --st.n_observed_sites;
      continue;
    }
    for (const SequenceEntry& e : entries) {
      if (i >= e.data.size()) continue;
      const char c = e.data[i];
      if (c == missing) {
        // Weighted by the entry's copies, so this is a number of gene copies until the division
        // below. Two missing copies in a sample of 10 give 0.2, which rules the site out at an
        // allowed level of 0.1 but not at 0.2.
        st.missing_fraction[i] += static_cast<float>(e.count);
      } else if (c != r) {
        if (r == '-' || c == '-') {
          if (count_indel) st.indel_flags[i] = 1;
        } else {
          st.substitution_flags[i] = 1;
        }
      }
    }
    // Checked before the division; it is reached only at a site where the reference holds a real
    // character.
    if (sample_size == 0.0f) {
      E.error(ERROR, "PopulRFLP::compare_RFLP_haplotypes()", Msg::zero_sample_size);
      return 0;
    }
    st.missing_fraction[i] /= sample_size;
    if (st.missing_fraction[i] > allowed_missing_level) st.usable_mask[i] = 0;
  }

  st.n_indel_sites = st.n_substitution_sites = st.polymorphic_count = st.usable_count = 0;
  for (std::size_t i = 0; i < L; ++i) {
    st.polymorphic[i] = 0;
    if (!st.usable_mask[i]) continue;
    ++st.usable_count;
    if (st.indel_flags[i]) ++st.n_indel_sites;
    if (st.substitution_flags[i]) ++st.n_substitution_sites;
    if (st.indel_flags[i] || st.substitution_flags[i]) {
      st.polymorphic[i] = 1;
      ++st.polymorphic_count;
    }
    // A deleted reference without an indel flag means that no entry shows a state there that
    // counts as different, so the site is withdrawn. It cannot have been counted as polymorphic:
    // any difference from '-' takes the indel branch, never the substitution one.
    if (reference[i] == '-' && !st.indel_flags[i]) {
      st.usable_mask[i] = 0;
      --st.usable_count;
      --st.n_observed_sites;
    }
  }
  return 1;
}

namespace {

// false when the sample has no usable site.
bool count_pair(std::string_view s1, std::string_view s2, const RflpPairInput& in, RflpPairResult& r) {
  // Cleared first because the same result object may serve many pairs, and a refused pair must not
  // keep the previous tallies.
  r.differences = r.sites = 0;
  if (in.usable_count == 0) {
    r.distance = r.variance = 0.0f;
    return false;
  }
  const std::size_t n = s1.size() < s2.size() ? s1.size() : s2.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Sites past the end of the mask are skipped like masked ones, so a short mask is never read
    // out of bounds.
    if (in.usable_mask && (i >= in.usable_mask->size() || (*in.usable_mask)[i] != 1)) continue;
    // Counted before the characters are compared: a usable site with a missing character, or with
    // a gap of weight 0, enlarges the number of sites without adding a difference.
    ++r.sites;
    const char a = s1[i];
    const char b = s2[i];
    if (a == b || a == in.missing || b == in.missing) continue;
    const bool indel = a == '-' || b == '-';
    if (!indel || in.deletion_weight > 0.0f) ++r.differences;
  }
  return true;
}

}  // namespace

// The variance is the binomial one of a count, p(1 - p) times the sites. One difference over 4
// sites gives distance 1 and variance 0.25 * 0.75 * 4 = 0.75.
bool diff_no_weight(std::string_view s1, std::string_view s2, const RflpPairInput& in, RflpPairResult& r) {
  if (!count_pair(s1, s2, in, r)) return false;
  r.distance = static_cast<float>(r.differences);
  if (r.sites > 0) {
    const float p = static_cast<float>(r.differences) / static_cast<float>(r.sites);
    r.variance = p * (1.0f - p) * static_cast<float>(r.sites);
  } else {
    r.variance = 0.0f;
  }
  return true;
}

// The same tallies as a proportion, with the variance divided by the sites instead: 1 difference
// over 4 sites gives distance 0.25 and variance 0.25 * 0.75 / 4 = 0.046875.
bool p_diff(std::string_view s1, std::string_view s2, const RflpPairInput& in, RflpPairResult& r) {
  if (!count_pair(s1, s2, in, r)) return false;
  if (r.sites > 0) {
    const float S = static_cast<float>(r.sites);
    const float p = static_cast<float>(r.differences) / S;
    r.distance = p;
    r.variance = p * (1.0f - p) / S;
  } else {
    r.distance = r.variance = 0.0f;
  }
  return true;
}

bool rflp_pair_distance(int method, std::string_view s1, std::string_view s2, const RflpPairInput& in,
                        RflpPairResult& r) {
  return rflp_method_per_site(method) ? p_diff(s1, s2, in, r) : diff_no_weight(s1, s2, in, r);
}

namespace {

template <class Put, class Done>
int rflp_pairs(const std::vector<SequenceEntry>& entries, int method, const RflpPairInput& in, RflpPairResult& work,
               double m, int& max_distance, const Done& done, const Put& put) {
  return sequence_pairs(
      entries, "PopulRFLP::compute_distance_matrix(ofstream)",
      [&](std::string_view s1, std::string_view s2, RflpPairResult& r) { return rflp_pair_distance(method, s1, s2, in, r); },
      work, m, max_distance, done, put);
}

// Only the proportion can be scaled back to a number of sites; the plain count of differences
// already is one, so its factor stays 1.
double rflp_scale(const RflpPairInput& in, int method, int scale_to_sites) {
  return scale_to_sites != 0 && rflp_method_per_site(method) ? in.usable_count : 1;
}

}  // namespace

int rflp_distance_matrix(const std::vector<SequenceEntry>& entries, int method, const RflpPairInput& in,
                         RflpPairResult& work, int scale_to_sites, std::unique_ptr<RectMat>& matrix,
                         int& max_distance, const RowDone& row_done) {
  if (entries.empty()) {
    matrix.reset();
    E.error(ERROR, "PopulRFLP::compute_distance_matrix()", Msg::haplotype_list_empty);
    return 0;
  }
  const int n = static_cast<int>(entries.size());
  // A kept matrix of another size would be written out of its bounds.
  std::unique_ptr<RectMat> mat;
  // Reuse needs real storage of exactly n by n; a matrix in constant mode is replaced too, since
  // single cells are written below.
  if (matrix && matrix->has_data() && matrix->rows == n && matrix->cols == n && !matrix->constant_mode)
    mat = std::move(matrix);
  else
    mat = std::make_unique<RectMat>(n, n);
  // The caller's pointer stays empty until the end, so an early return leaves no half-filled
  // matrix behind.
  matrix.reset();
  const double m = rflp_scale(in, method, scale_to_sites);
  RectMat& M = *mat;
  // With empty texts the cells are zeroed beforehand, so that a reused matrix shows no values from
  // an earlier run.
  if (entries.front().data.empty()) {
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) M(i, j) = 0.0;
  }
  // The row callback asks row_done first, if one was given; returning false is how a stop is
  // passed on. Otherwise it sets the diagonal.
  const int ok = rflp_pairs(entries, method, in, work, m, max_distance, [&](int i) {
    if (row_done && !row_done()) return false;
    M(i, i) = 0.0;
    return true;
  }, [&](int i, int j, float D, float variance) {
    M(i, j) = D;
    // A variance that is not above 0 is taken as 0 before the root, and the deviation gets the
    // same factor m that is handed to the pair loop.
    M(j, i) = std::sqrt(variance > 0.0f ? static_cast<double>(variance) : 0.0) * m;
  });
  if (!ok) return 0;
  matrix = std::move(mat);
  return 1;
}

int rflp_distance_matrix(const std::vector<SequenceEntry>& entries, int method, const RflpPairInput& in,
                         RflpPairResult& work, int scale_to_sites, TriMat& triangle, int& max_distance,
                         const RowDone& row_done) {
  // Emptied before the check for entries, so an empty list also leaves no old distances in the
  // triangle.
  triangle.create(0);
  if (entries.empty()) {
    E.error(ERROR, "PopulRFLP::compute_distance_matrix()", Msg::haplotype_list_empty);
    return 0;
  }
  triangle.create(static_cast<int>(entries.size()));
  const int ok = rflp_pairs(entries, method, in, work, rflp_scale(in, method, scale_to_sites), max_distance,
                            [&](int) { return !row_done || row_done(); },
                            [&](int i, int j, float D, float) { triangle.row(i)[j] = D; });
  if (!ok) triangle.create(0);
  return ok;
}
