// Conventional-F_ST matrix and the printed distance matrix of a sample.
#include <algorithm>
#include <iomanip>
#include <string>

#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "engine/core/trimat.h"
#include "engine/data/allele_db.h"
#include "engine/within/popgenetics.h"
#include "platform/clock.h"
#include "platform/format.h"

namespace {

// A null pointer and an allele named with the missing-data symbol count alike as unknown, so
// callers need no null test of their own.
bool missing_allele(const TAllele* a, const std::string& missing) { return a == nullptr || a->name == missing; }

// Microsatellites differ when a usable locus carries two different known alleles.
bool microsat_haplotypes_differ(const CompactAlleles& a, const CompactAlleles& b,
                                const std::vector<char>& usable, const std::string& missing) {
  const std::size_t L = std::min(a.size(), b.size());
  for (std::size_t l = 0; l < L; ++l) {
    // A locus past the end of usable counts as unusable, so with an empty vector no pair of
    // haplotypes differs.
    if (l >= usable.size() || usable[l] == 0) continue;
    // Alleles are compared by pointer. An unknown allele on either side says nothing about the
    // pair, so the search moves on to the next locus instead of reporting a difference.
    if (a[l] == b[l] || missing_allele(a[l], missing) || missing_allele(b[l], missing)) continue;
    return true;
  }
  return false;
}

}  // namespace

// Returns 1 when the distances are ready and 0 for an empty list or a stop request. Outside
// frequency data, the distances, 0 or 1, go to triangle_target if it is set, else to
// DistanceMatrix. Only the second route writes to os, and a closed stream there means no file
// output.
int PopGenetics::compute_dist_mat_for_conventional_FST(std::ofstream os, settings* s) {
  static const char* const who = "PopGenetics::compute_dist_mat_for_conventional_FST()";
  if (haplo_list.empty()) {
    E.error(ERROR, who, Msg::haplotype_list_empty);
    return 0;
  }
  // Frequency data need no pair loop: two constants give 0 on the diagonal and 1 elsewhere.
  // triangle_target and entry_count are left as they were.
  if (profile.DataType == FREQUENCY) {
    DistanceMatrix = std::make_unique<RectMat>(2, 2);
    DistanceMatrix->constant_mode = 1;
    DistanceMatrix->diag_value = 0.0;
    DistanceMatrix->off_value = 1.0;
    return 1;
  }
  // The old matrix goes first and the new one is moved in only when complete, so a stop request
  // leaves DistanceMatrix null rather than half filled.
  DistanceMatrix.reset();
  // One row per entry of the list, so that every pair stays inside the matrix.
  const int k = static_cast<int>(haplo_list.size());
  entry_count = k;
  std::unique_ptr<RectMat> matrix;
  if (triangle_target)
    triangle_target->create(k);
  else
    matrix = std::make_unique<RectMat>(k, k);
  const std::string missing(1, profile.MissingData);
  const bool microsat = profile.DataType == MICROSAT;
  progress_stream() << "\t\tBeginning distance computations ...\n";
  long start = platform::clock_ms();
  for (int i = 0; i < k; ++i) {
    const HaploDef* hi = haplo_list[static_cast<std::size_t>(i)].hapl;
    for (int j = 0; j < i; ++j) {
      double d = 1.0;
      if (microsat) {
        const HaploDef* hj = haplo_list[static_cast<std::size_t>(j)].hapl;
        // The && terms form the condition of the ?:, so a pair with a null haplotype gets 0.
        d = hi && hj && microsat_haplotypes_differ(hi->alleles, hj->alleles, UsableLocus, missing) ? 1.0 : 0.0;
      }
      if (matrix)
        (*matrix)(i, j) = d;
      else
        triangle_target->row(i)[j] = static_cast<float>(d);
    }
    if (s != nullptr) {
      s->print_message();
      // Rows already stored are given up on a stop: the triangle is recreated with size 0, and
      // triangle_filled is not set.
      if (s->StopRequested) {
        if (triangle_target) triangle_target->create(0);
        return 0;
      }
    }
    if (matrix) (*matrix)(i, i) = 0.0;
  }
  if (triangle_target) {
    triangle_filled = true;
    progress_stream() << "\t\tdone ! (" << platform::clock_ms() - start << " ms)\n";
    return 1;
  }
  // The reference is taken before the move; moving a unique_ptr hands over the pointer and leaves
  // the matrix where it is, so M stays valid.
  RectMat& M = *matrix;
  DistanceMatrix = std::move(matrix);
  progress_stream() << "\t\tdone ! (" << platform::clock_ms() - start << " ms)\n";
  if (os.is_open() && os.good()) {
    progress_stream() << "\t\tWriting matrix to file ...\n";
    start = platform::clock_ms();
    for (int i = 0; i < k; ++i) {
      for (int j = 0; j < i; ++j) os << fmt::F(8, 4) << M(i, j);
      os << "        ";
      for (int j = i + 1; j < k; ++j) os << fmt::F(8, 4) << M(i, j);
      os << std::endl;
    }
    progress_stream() << "\t\tdone ! (" << platform::clock_ms() - start << " ms)\n";
  }
  return 1;
}

void PopGenetics::print_out_dist_mat(std::ostream* os) {
  const int n = static_cast<int>(haplo_list.size());
  // entry_count is refreshed even when os is null and nothing gets printed.
  entry_count = n;
  std::size_t longest = 0;
  for (const PHaploDef& e : haplo_list)
    if (e.hapl) longest = std::max(longest, e.hapl->id.size());
  // Room for the longest identifier plus four, but at least 8: a longest identifier of 10
  // characters gives 14, one of 3 gives 8.
  const int w = std::max(8, static_cast<int>(longest) + 4);
  if (os == nullptr) return;
  progress_stream() << "\t\t\tWriting matrix to file ...\n";
  std::ostream& out = *os;
  if (!DistanceMatrix) {
    out << "\nInter-haplotypic distance matrix cannot be computed\n" << std::endl;
    return;
  }
  const RectMat& M = *DistanceMatrix;
  const bool upper = profile.DataType != MICROSAT && profile.DataType != STANDARD;
  auto id = [&](int i) -> const std::string& {
    static const std::string none;
    const HaploDef* h = haplo_list[static_cast<std::size_t>(i)].hapl;
    return h ? h->id : none;
  };
  out << "\nInter-haplotypic distance matrix (s.d. above diagonal):\n" << std::endl;
  out << std::setw(w) << " ";
  for (int i = 0; i < n; ++i) out << std::setw(w) << id(i);
  out << "\n" << std::endl;
  for (int i = 0; i < n; ++i) {
    out << std::setw(w) << id(i);
    for (int j = 0; j < i; ++j) out << fmt::F(w, 4) << M(i, j);
    if (upper) {
      out << std::setw(w) << " ";
      for (int j = i + 1; j < n; ++j) out << fmt::F(w, 4) << M(i, j);
    }
    out << "\n";
  }
  out << std::endl << "\nList of Haplotypes:\n" << std::endl;
  for (int i = 0; i < n; ++i) {
    const HaploDef* h = haplo_list[static_cast<std::size_t>(i)].hapl;
    out << std::setw(w) << id(i) << " : " << (h ? h->data : std::string()) << std::endl;
  }
  out << std::endl;
}
