/*
 * Computes distances between haplotypes from their alleles, either for one pair or as a whole
 * matrix. For a matrix, allelic_matrix() turns the haplotypes into a table with one row of values
 * per counted locus, and compute_rows() runs a vector kernel over blocks of eight matrix rows on
 * several threads. The finished rows are then walked in order to find the largest distance and to
 * let the caller stop. Missing alleles are coded so that they add nothing to a sum. The pair
 * functions and the kernels must keep the same rules, since both define the same distance.
 */
#include "engine/data/allelic_distances.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "engine/core/rectmat.h"
#include "engine/core/row_threads.h"
#include "engine/core/trimat.h"
#include "engine/data/allele_db.h"
#include "platform/clock.h"
#include "platform/text_number.h"

namespace {

// Without a mask every locus counts; with one, the loci beyond its end do not.
bool usable_locus(const std::vector<char>* mask, std::size_t l) {
  return !mask || (l < mask->size() && (*mask)[l] != 0);
}

// A null pointer counts as missing too. A longer name that merely begins with the missing
// character is a known allele.
bool is_missing(const TAllele* a, char missing) {
  return !a || (a->name.size() == 1 && a->name[0] == missing);
}

// The matrices are computed from a table of the loci that count (usable ones, in locus order):
// per locus one value per haplotype, side by side, so that one row of the matrix is built eight
// columns at a time. Every cell still adds its loci one by one in locus order, as the pair
// functions do; a locus that adds nothing adds +0, which leaves a sum of terms >= 0 unchanged.
constexpr int kLanes = 8;
// Eight rows share each load of a column group. With 256 columns at a time, the sums being updated
// take 8 x 256 x 4 bytes = 8 KB and are reused for every locus before the next columns start.
// kBlockCols must stay a multiple of kLanes, or the groups would overrun their chunk.
constexpr int kBlockRows = 8;
constexpr int kBlockCols = 256;

// Eight 4-byte values each, matching kLanes. Comparing two of these vectors gives -1 (all bits
// set) in a lane where the test holds and 0 elsewhere, which the kernels use as masks.
typedef float vfloat __attribute__((vector_size(32)));
typedef int vint __attribute__((vector_size(32)));

template <class V, class T>
inline __attribute__((always_inline)) void load(V& v, const T* p) {
  // Copying bytes sets no alignment demand; the storage of a std::vector need not start on a
  // 32-byte boundary.
  std::memcpy(&v, p, sizeof v);
}
template <class V, class T>
inline __attribute__((always_inline)) void store(T* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

// Rounds up to a whole number of lanes: 0 stays 0, 8 stays 8 and 9 becomes 16.
int padded(int n) { return (n + kLanes - 1) / kLanes * kLanes; }

template <class T>
struct LocusTable {
  int n = 0;
  int stride = 0;  // n padded, with room for the rows of the last block
  int loci = 0;
  // Haplotype j at counted locus u is at u * stride + j.
  std::vector<T> cells;
};

std::vector<std::size_t> counted_loci(const std::vector<const AlleleList*>& haplotypes,
                                      const std::vector<char>* usable_mask) {
  // The longest haplotype sets the number of loci. A shorter one keeps the table's filler at the
  // loci it lacks, which makes them count as missing.
  std::size_t L = 0;
  for (const AlleleList* h : haplotypes)
    if (h) L = std::max(L, h->size());
  std::vector<std::size_t> loci;
  for (std::size_t l = 0; l < L; ++l)
    if (usable_locus(usable_mask, l)) loci.push_back(l);
  return loci;
}

template <class T>
void size_table(LocusTable<T>& t, int n, int loci, T none) {
  t.n = n;
  // A kernel reads kBlockRows rows even when the last block has fewer. With n = 10 the stride is
  // 16 + 8 = 24, so a block starting at row 8 reads up to 15 and stays inside. The surplus cells
  // hold the filler and add nothing.
  t.stride = padded(n) + kBlockRows;
  t.loci = loci;
  t.cells.assign(static_cast<std::size_t>(loci) * static_cast<std::size_t>(t.stride), none);
}

// cell(j, u, allele) for every known allele of haplotype j at the u-th locus that counts, j in
// increasing order.
template <class Cell>
void each_known_allele(const std::vector<const AlleleList*>& haplotypes, const std::vector<std::size_t>& loci,
                       char missing, const Cell& cell) {
  // The outer loop must run over the haplotypes: microsat_table() finds the first failing row from
  // the order of these calls.
  for (std::size_t j = 0; j < haplotypes.size(); ++j) {
    const AlleleList* h = haplotypes[j];
    if (!h) continue;
    for (std::size_t u = 0; u < loci.size(); ++u) {
      const std::size_t l = loci[u];
      if (l < h->size() && !is_missing((*h)[l], missing)) cell(j, u, (*h)[l]);
    }
  }
}

// Sizes, NaN where the allele is missing or not a number. first_bad is the first row whose
// pairs compare an allele that is not a number (n when none does).
struct MicrosatTable : LocusTable<float> {
  int first_bad = 0;
};

MicrosatTable microsat_table(const std::vector<const AlleleList*>& haplotypes, const std::vector<char>* usable_mask,
                             char missing) {
  const std::vector<std::size_t> loci = counted_loci(haplotypes, usable_mask);
  const int n = static_cast<int>(haplotypes.size());
  const int U = static_cast<int>(loci.size());
  MicrosatTable t;
  // NaN serves as the filler because a difference with NaN is NaN again, which the kernel detects
  // in one comparison.
  size_table(t, n, U, std::numeric_limits<float>::quiet_NaN());
  t.first_bad = n;
  struct Size {
    float value;
    bool ok;
  };
  // Keyed by address, so the text of an allele shared by many haplotypes is parsed only once.
  std::unordered_map<const TAllele*, Size> sizes;
  // These flags mirror the pair function, which parses two alleles only when both are known. With
  // "12" in row 0 and "x" in row 1 at one locus, row 1 is the first bad row; with the two swapped
  // it is row 1 again. If "x" is the only known allele at its locus, it is never compared and
  // causes no failure.
  std::vector<char> seen(static_cast<std::size_t>(U), 0), seen_bad(static_cast<std::size_t>(U), 0);
  each_known_allele(haplotypes, loci, missing, [&](std::size_t j, std::size_t u, const TAllele* a) {
    auto found = sizes.find(a);
    if (found == sizes.end()) {
      Size s{0.0f, false};
      s.ok = microsat_allele_size(a->name, s.value) != 0;
      found = sizes.emplace(a, s).first;
    }
    const Size& s = found->second;
    if (t.first_bad == n) {
      // Row j meets an allele that is no number when it is one itself, or when an earlier row was.
      if ((seen[u] && !s.ok) || seen_bad[u]) t.first_bad = static_cast<int>(j);
      seen[u] = 1;
      if (!s.ok) seen_bad[u] = 1;
    }
    if (s.ok) t.cells[u * static_cast<std::size_t>(t.stride) + j] = s.value;
  });
  return t;
}

// Allele identities, -1 where the allele is missing.
LocusTable<int> standard_table(const std::vector<const AlleleList*>& haplotypes, const std::vector<char>* usable_mask,
                               char missing) {
  const std::vector<std::size_t> loci = counted_loci(haplotypes, usable_mask);
  const int n = static_cast<int>(haplotypes.size());
  const int U = static_cast<int>(loci.size());
  LocusTable<int> t;
  size_table(t, n, U, -1);
  std::unordered_map<const TAllele*, int> ids;
  each_known_allele(haplotypes, loci, missing, [&](std::size_t j, std::size_t u, const TAllele* a) {
    // emplace keeps an id already given, so the first distinct allele gets 0, the next 1 and so
    // on. Equal ids therefore mean the same address, which is the test standard_distance() makes.
    t.cells[u * static_cast<std::size_t>(t.stride) + j] = ids.emplace(a, static_cast<int>(ids.size())).first->second;
  });
  return t;
}

// Rows i0 .. i0 + kBlockRows - 1 against columns 0 .. cols - 1 (a multiple of kLanes), added into
// acc (kBlockRows rows of t.stride).
template <int Mode>
inline __attribute__((always_inline)) void microsat_block_mode(const LocusTable<float>& t, int i0, int cols,
                                                               float* acc) {
  // All bits but the sign, so that masking a float with it gives its absolute value.
  const vint abs_bits = vint{} + 0x7fffffff;
  const vint one_bits = vint{} + 0x3f800000;  // 1.0f
  const vfloat zero = vfloat{};
  for (int jb = 0; jb < cols; jb += kBlockCols) {
    const int je = std::min(cols, jb + kBlockCols);
    for (int u = 0; u < t.loci; ++u) {
      const float* x = t.cells.data() + static_cast<std::size_t>(u) * static_cast<std::size_t>(t.stride);
      vfloat xr[kBlockRows];
      // Adding a scalar to a zero vector copies it into all eight lanes; NaN stays NaN.
      for (int r = 0; r < kBlockRows; ++r) xr[r] = zero + x[i0 + r];
      for (int j = jb; j < je; j += kLanes) {
        vfloat xj;
        load(xj, x + j);
        for (int r = 0; r < kBlockRows; ++r) {
          const vfloat d = xr[r] - xj;
          // NaN is unequal to itself, so the mask is 0 wherever either of the two sizes is
          // missing.
          const vint known = d == d;
          vint term;
          // For sizes 12 and 15, mode 0 adds 1, mode 1 adds 3 and any other mode adds 9. The mode
          // is a template argument, so the choice is made at compile time and not in the innermost
          // loop.
          if constexpr (Mode == 0)
            term = (d != zero) & one_bits;
          else if constexpr (Mode == 1)
            term = (vint)d & abs_bits;
          else {
            term = (vint)(d * d);
          }
          // The bits are cleared rather than multiplied by 0, since NaN times 0 would still be
          // NaN. What remains is +0.
          term &= known;
          float* a = acc + static_cast<std::size_t>(r) * static_cast<std::size_t>(t.stride) + j;
          vfloat sum;
          load(sum, a);
          store(a, sum + (vfloat)term);
        }
      }
    }
  }
}

// Built once for AVX2 and once for the default target, with the choice made at run time. The
// kernel is forced inline so that its body is compiled for the target of each version.
__attribute__((target_clones("avx2", "default"))) void microsat_block(const LocusTable<float>& t, int mode, int i0,
                                                                      int cols, float* acc) {
  if (mode == 0)
    microsat_block_mode<0>(t, i0, cols, acc);
  else if (mode == 1)
    microsat_block_mode<1>(t, i0, cols, acc);
  else
    microsat_block_mode<2>(t, i0, cols, acc);
}

__attribute__((target_clones("avx2", "default"))) void standard_block(const LocusTable<int>& t, int i0, int cols,
                                                                      int* acc) {
  // The filler of standard_table(); real ids start at 0, so -1 cannot clash with one.
  const vint none = vint{} - 1;
  for (int jb = 0; jb < cols; jb += kBlockCols) {
    const int je = std::min(cols, jb + kBlockCols);
    for (int u = 0; u < t.loci; ++u) {
      const int* x = t.cells.data() + static_cast<std::size_t>(u) * static_cast<std::size_t>(t.stride);
      vint xr[kBlockRows];
      // Copies the id of one row into all eight lanes.
      for (int r = 0; r < kBlockRows; ++r) xr[r] = vint{} + x[i0 + r];
      for (int j = jb; j < je; j += kLanes) {
        vint xj;
        load(xj, x + j);
        const vint j_known = xj != none;
        for (int r = 0; r < kBlockRows; ++r) {
          // -1 where both alleles are known and differ.
          const vint differ = (xr[r] != xj) & j_known & (xr[r] != none);
          int* a = acc + static_cast<std::size_t>(r) * static_cast<std::size_t>(t.stride) + j;
          vint count;
          load(count, a);
          // The mask is -1 where the alleles differ, so subtracting it adds 1 to the count.
          store(a, count - differ);
        }
      }
    }
  }
}

// Computes every row below the diagonal by blocks, on several threads, and hands row i (its
// values for the columns 0 .. i - 1) to put.
template <class T, class Block, class Put>
void compute_rows(int n, int stride, const Block& block, const Put& put) {
  // Each worker adds into a buffer of its own and put is given each row separately, so the sums
  // need no lock. A put passed here must write nothing that is shared between rows.
  std::vector<std::vector<T>> scratch(static_cast<std::size_t>(row_threads()));
  for (auto& s : scratch) s.assign(static_cast<std::size_t>(kBlockRows) * static_cast<std::size_t>(stride), T(0));
  for_row_blocks(n, kBlockRows, [&](int i0, int i1, int worker) {
    T* acc = scratch[static_cast<std::size_t>(worker)].data();
    // The last row of the block, i1 - 1, needs the columns 0 to i1 - 2. For rows 8 to 15 that is
    // 15 columns, rounded up to 16; the values on or above the diagonal are computed as well but
    // lie outside what put may read.
    const int cols = padded(i1 - 1);
    // All kBlockRows rows are cleared, even in a short block, because the kernel adds to whatever
    // the previous block left there.
    for (int r = 0; r < kBlockRows; ++r) std::fill_n(acc + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride), cols, T(0));
    block(i0, cols, acc);
    for (int i = i0; i < i1; ++i) put(i, acc + static_cast<std::size_t>(i - i0) * static_cast<std::size_t>(stride));
  });
}

// Where a matrix routine writes: a new n x n matrix, or the lower triangle of a TriMat.
struct AllelicOut {
  // Exactly one of the two pointers is set, and that choice decides where the rows go.
  std::unique_ptr<RectMat>* rect = nullptr;
  TriMat* triangle = nullptr;
};

// mode -1: standard data; 0, 1, other: microsatellites.
int allelic_matrix(const char* who, const std::vector<const AlleleList*>& haplotypes,
                   const std::vector<char>* usable_mask, char missing, int mode, AllelicOut out, int& max_distance,
                   const AlleleRowDone& row_done) {
  // The old result is dropped before anything can fail, so a call that returns 0 leaves a null
  // matrix or an empty triangle.
  if (out.rect) out.rect->reset();
  if (out.triangle) out.triangle->create(0);
  if (haplotypes.empty()) {
    E.error(ERROR, std::string(who), Msg::haplotype_list_empty);
    return 0;
  }
  const int n = static_cast<int>(haplotypes.size());
  // The new matrix stays private until the end, while a triangle is filled in place. That is why
  // fail() has to empty only the triangle.
  std::unique_ptr<RectMat> mat;
  if (out.rect)
    mat = std::make_unique<RectMat>(n, n);
  else
    out.triangle->create(n);
  auto fail = [&] {
    if (out.triangle) out.triangle->create(0);
    return 0;
  };
  // Runs on the worker threads, each call writing only its own row below the diagonal. The values
  // are int counts or float sums, depending on the table.
  auto put = [&](int i, auto* values) {
    if (mat) {
      RectMat& m = *mat;
      for (int j = 0; j < i; ++j) m(i, j) = static_cast<float>(values[j]);
    } else {
      float* row = out.triangle->row(i);
      for (int j = 0; j < i; ++j) row[j] = static_cast<float>(values[j]);
    }
  };
  auto cell = [&](int i, int j) -> float {
    return mat ? static_cast<float>((*mat)(i, j)) : out.triangle->row(i)[j];
  };
  max_distance = 0;
  if (_ZOS_) *_ZOS_ << "\t\tBeginning distance computations ...\n";
  const long start = platform::clock_ms();
  // With a null or empty first haplotype no distance is computed, and the call still returns 1
  // with max_distance 0.
  if (haplotypes.front() && !haplotypes.front()->empty()) {
    int rows_done = n;
    if (mode >= 0) {
      const MicrosatTable t = microsat_table(haplotypes, usable_mask, missing);
      // The matrix would be thrown away, so the kernel is not run. The loop below still calls
      // row_done for the rows before the first bad one, and only then is the error reported.
      if (t.first_bad < n) {
        rows_done = t.first_bad;
      } else {
        compute_rows<float>(
            n, t.stride, [&](int i0, int cols, float* acc) { microsat_block(t, mode, i0, cols, acc); }, put);
      }
    } else {
      const LocusTable<int> t = standard_table(haplotypes, usable_mask, missing);
      compute_rows<int>(n, t.stride, [&](int i0, int cols, int* acc) { standard_block(t, i0, cols, acc); }, put);
    }
    // Progress and the largest distance, row by row as the rows are made.
    for (int i = 0; i < rows_done; ++i) {
      for (int j = 0; j < i; ++j) {
        const float d = cell(i, j);
        raise_max_distance(max_distance, d);
      }
      // Called once per row on the calling thread, after compute_rows() has returned. An answer of
      // false ends the call with 0 and without an error message; an empty row_done is skipped.
      if (row_done && !row_done()) return fail();
    }
    if (rows_done < n) {
      E.error(ERROR, "PopulMicrosat::compute_distance_matrix()", Msg::microsat_allele_not_integer);
      return fail();
    }
  }
  if (_ZOS_) *_ZOS_ << "\t\tdone ! (" << platform::clock_ms() - start << " ms)\n";
  // Ownership passes to the caller only on success.
  if (out.rect) *out.rect = std::move(mat);
  return 1;
}

}  // namespace

// The whole name must be a number, apart from blanks after it: "12 " is accepted, "12a" and an
// empty name are not. Decimals are accepted too.
int microsat_allele_size(const std::string& name, float& size) {
  double value = 0.0;
  std::size_t used = platform::parse_leading_double(name, value);
  if (used == 0) return 0;
  while (used < name.size() && std::isspace(static_cast<unsigned char>(name[used]))) ++used;
  if (used != name.size()) return 0;
  size = static_cast<float>(value);
  // The test is made after narrowing, so a number that fits a double but not a float, such as
  // 1e39, is refused. size has been overwritten by then, so use it only when the result is 1.
  return std::isfinite(size) ? 1 : 0;
}

// Adds up the loci that are usable, present in both lists and known in both. An allele that is not
// a number matters only when its partner is known; the error is then reported, distance is set to
// 0 and false is returned.
bool microsat_distance(const AlleleList& a, const AlleleList& b, const std::vector<char>* usable_mask,
                       char missing, int distance_mode, float& distance) {
  float sum = 0.0f;
  const std::size_t loci = a.size();
  for (std::size_t l = 0; l < loci; ++l) {
    if (!usable_locus(usable_mask, l) || l >= b.size()) continue;
    if (is_missing(a[l], missing) || is_missing(b[l], missing)) continue;
    float x = 0.0f;
    float y = 0.0f;
    if (!microsat_allele_size(a[l]->name, x) || !microsat_allele_size(b[l]->name, y)) {
      E.error(ERROR, "PopulMicrosat::compute_distance_matrix()", Msg::microsat_allele_not_integer);
      distance = 0.0f;
      return false;
    }
    const float diff = x - y;
    // For sizes 10 and 13 the term is 1, 3 or 9. The terms are added as floats in locus order, as
    // the kernel does, so both round alike.
    if (distance_mode == 0) sum += std::fabs(diff) > 0.0f ? 1.0f : 0.0f;
    else if (distance_mode == 1) sum += std::fabs(diff);
    else sum += diff * diff;
  }
  distance = sum;
  return true;
}

// Counts the loci where two known alleles differ. Alleles are compared by address, so both lists
// must point into the same data base. With 0 as the missing character, A B 0 against A C D gives
// 1: the first locus is equal and the third is missing on one side.
float standard_distance(const AlleleList& a, const AlleleList& b, const std::vector<char>* usable_mask,
                        char missing) {
  int k = 0;
  for (std::size_t l = 0; l < a.size(); ++l) {
    if (!usable_locus(usable_mask, l) || l >= b.size() || a[l] == b[l]) continue;
    if (is_missing(a[l], missing) || is_missing(b[l], missing)) continue;
    ++k;
  }
  return static_cast<float>(k);
}

int microsat_distance_matrix(const std::vector<const AlleleList*>& haplotypes, const std::vector<char>* usable_mask,
                             char missing, int distance_mode, std::unique_ptr<RectMat>& matrix, int& max_distance,
                             const AlleleRowDone& row_done) {
  // A negative mode is passed on as 2, which gives squared differences as in the pair function.
  // Left negative, it would select the standard-data path.
  return allelic_matrix("PopulMicrosat::compute_distance_matrix()", haplotypes, usable_mask, missing,
                        distance_mode < 0 ? 2 : distance_mode, AllelicOut{&matrix, nullptr}, max_distance, row_done);
}

int microsat_distance_matrix(const std::vector<const AlleleList*>& haplotypes, const std::vector<char>* usable_mask,
                             char missing, int distance_mode, TriMat& triangle, int& max_distance,
                             const AlleleRowDone& row_done) {
  // Same computation as the overload above, but the triangle is resized to the number of
  // haplotypes and its former contents are lost.
  return allelic_matrix("PopulMicrosat::compute_distance_matrix()", haplotypes, usable_mask, missing,
                        distance_mode < 0 ? 2 : distance_mode, AllelicOut{nullptr, &triangle}, max_distance, row_done);
}

int standard_distance_matrix(const std::vector<const AlleleList*>& haplotypes, const std::vector<char>* usable_mask,
                             char missing, std::unique_ptr<RectMat>& matrix, int& max_distance,
                             const AlleleRowDone& row_done) {
  // The mode -1 selects allele identities instead of sizes, so names are not parsed and cannot
  // cause a failure.
  return allelic_matrix("PopulStandard::compute_distance_matrix()", haplotypes, usable_mask, missing, -1,
                        AllelicOut{&matrix, nullptr}, max_distance, row_done);
}

int standard_distance_matrix(const std::vector<const AlleleList*>& haplotypes, const std::vector<char>* usable_mask,
                             char missing, TriMat& triangle, int& max_distance, const AlleleRowDone& row_done) {
  // On failure or when row_done stops the run, the triangle is left with size 0, so check the
  // result before reading cells.
  return allelic_matrix("PopulStandard::compute_distance_matrix()", haplotypes, usable_mask, missing, -1,
                        AllelicOut{nullptr, &triangle}, max_distance, row_done);
}
