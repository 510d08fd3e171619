// Pairwise F_ST: an AMOVA of every pair of populations, its permutation test and the derived
// matrices.
#include "engine/between/pair_fst.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "engine/between/amova.h"
#include "engine/core/distmat.h"
#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "engine/core/settings.h"
#include "engine/core/trimat.h"
#include "engine/data/haplodef.h"
#include "engine/data/population.h"
#include "engine/within/samples.h"
#include "platform/clock.h"
#include "platform/format.h"

// An index fault outranks a count fault: 0 replaces an earlier -1, while -1 is set only over 1.
// The vector is filled to its end in either case, so the caller must test the result before using
// the genes.
int fill_bipop_vector(Population* first, Population* second, int* genes) {
  int result = 1;
  std::size_t pos = 0;
  for (Population* p : {first, second}) {
    // The stretch length comes from the sample size and not from the list, so the second
    // population starts at the offset where hand_over looks for it, even when the first list is
    // short or overfull.
    const std::size_t end = pos + static_cast<std::size_t>(p->sample_size);
    long listed = 0;
    for (const PHaploDef& e : *p->active_haplo_list) {
      const int h = e.hapl != nullptr ? e.hapl->matrix_index : -1;
      if (h < 0 || h >= p->perm_length) result = 0;
      listed += e.count;
      // Copies beyond the stretch are dropped, but listed has already counted them, so an overfull
      // list ends as -1 below instead of running into the next population.
      for (int c = 0; c < e.count && pos < end; ++c) genes[pos++] = h;
    }
    if (listed != static_cast<long>(p->sample_size) && result == 1) result = -1;
    // Pads a short list: size 5 with counts 2 and 2 writes four indices, puts 0 in the fifth place
    // and returns -1.
    std::fill(genes + pos, genes + end, 0);
    pos = end;
  }
  return result;
}

namespace {

int draw_below(long* seed, int n) {
  // n must be at least 1. The clamp keeps the result inside 0 .. n - 1 even if the product rounds
  // up to n.
  const int k = static_cast<int>(ran3(seed) * static_cast<double>(n));
  return std::clamp(k, 0, n - 1);
}

}  // namespace

void shuffle_bipop_vector(int* genes, int n_first, int total, bool whole_individuals, long* seed) {
  if (whole_individuals) {
    // Counts in units of two copies: n_first = 4 and total = 10 give units 0 .. 4, and t runs 4,
    // 3, 2 to fill the second population. Stopping there is enough, because only the split between
    // the populations matters, not the order inside one.
    for (int t = total / 2 - 1; t >= n_first / 2 && t > 0; --t) {
      const int u = draw_below(seed, t + 1);
      std::swap(genes[2 * t], genes[2 * u]);
      std::swap(genes[2 * t + 1], genes[2 * u + 1]);
    }
    return;
  }
  // With n_first = 3 and total = 5, place 4 draws from 0 .. 4 and place 3 from 0 .. 3. The draw
  // includes t itself, so a copy may stay where it is; leaving that out would bias the choice.
  for (int t = total - 1; t >= n_first && t > 0; --t) std::swap(genes[t], genes[draw_below(seed, t + 1)]);
}

namespace {

// Marks a pair without an F_ST. NaN fails every ordered comparison, so the writers must test for
// it before they compare the value.
const float kNotComputedCell = std::numeric_limits<float>::quiet_NaN();

// The two populations' counts from the gene vector.
void hand_over(Population* a, Population* b, int* genes) {
  // The offset is the truncated size used by fill_bipop_vector. The first places go to a whatever
  // their origin, which is how a shuffle reassigns copies between the populations.
  a->SetUpVectorsAfterPermutation(genes);
  b->SetUpVectorsAfterPermutation(genes + static_cast<std::size_t>(a->sample_size));
}

// The second argument clears the other adjustment flags first; without it left and right could
// both be set.
void set_left(std::ostream& os) { os.setf(std::ios::left, std::ios::adjustfield); }
void set_right(std::ostream& os) { os.setf(std::ios::right, std::ios::adjustfield); }

// Column names: population 0 in first_width, 1 .. n - 2 in width.
void write_header(std::ostream& os, const std::vector<Population*>& pops, int first_width, int width) {
  set_right(os);
  if (!pops.empty()) os << fmt::T(first_width) << pops[0]->name;
  // The last population gets no column, since no row below it exists. Writing c + 1 < size also
  // avoids the unsigned wrap of size - 1 for an empty list.
  for (std::size_t c = 1; c + 1 < pops.size(); ++c) os << fmt::T(width) << pops[c]->name;
  os << "\n";
}

// Rows of the lower triangle: row r names population r, then cell(os, r, c) for c < r.
template <class Cell>
void write_rows(std::ostream& os, const std::vector<Population*>& pops, int w, Cell cell) {
  for (std::size_t r = 0; r < pops.size(); ++r) {
    if (r > 0) {
      set_left(os);
      os << std::setw(w + 2) << pops[r]->name;
      set_right(os);
      for (std::size_t c = 0; c < r; ++c) cell(os, static_cast<int>(r), static_cast<int>(c));
    }
    os << "\n";
  }
}

// A derived matrix: the value of each F_ST, or "inf".
template <class Derive>
void write_derived(std::ostream& os, const std::vector<Population*>& pops, const TriMat& fst, int w,
                   Derive derive) {
  // A row starts with a name field of w + 2 and a first cell of w, hence 2 * w + 2 for the first
  // heading: with w = 10 it ends in column 22, above its cell.
  write_header(os, pops, 2 * w + 2, w);
  write_rows(os, pops, w, [&](std::ostream& o, int r, int c) {
    const float f = fst(r, c);
    double v = 0.0;
    // Must come before derive: the three functions below return false for NaN, which would print
    // as "inf".
    if (std::isnan(f))
      o << fmt::T(w) << fmt::kNotComputed;
    else if (derive(f, v))
      o << fmt::F(w, 5) << v;
    else
      o << fmt::T(w) << "inf";
  });
}

bool coancestry(float f, double& v) {
  // Negative estimates count as zero distance. F_ST = 0.2 gives -ln(0.8) = 0.22314; from 1 upwards
  // the logarithm has no finite value and the function returns false.
  v = f <= 0.0f ? 0.0 : (f < 1.0f ? -std::log(1.0 - f) : 0.0);
  return f < 1.0f;
}
bool slatkin(float f, double& v) {
  // F_ST = 0.2 gives 0.2 / 0.8 = 0.25; negative values give 0, and 1 would divide by zero, so it
  // returns false.
  v = f < 0.0f ? 0.0 : (f < 1.0f ? f / (1.0 - f) : 0.0);
  return f < 1.0f;
}
bool migrants(float f, double& v) {
  // Here the infinite end is at zero: F_ST = 0.2 gives 0.8 / 0.4 = 2, F_ST = 1 gives 0, and zero
  // or less returns false.
  v = f > 0.0f && f <= 1.0f ? (1.0 - f) / (2.0 * f) : 0.0;
  return f > 0.0f;
}

void write_fst_file(const std::vector<Population*>& pops, const TriMat& fst, const char* from) {
  std::ofstream f("Fst.txt");
  const int n = static_cast<int>(pops.size());
  {
    // The inner block ends the writer's life before close_written_file deals with the stream.
    fmt::BlockWriter out(f);
    for (int i = 1; i <= n; ++i) out.text(std::to_string(i) + " ");
    out.text("\n\n");
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < r; ++c) {
        const float v = fst(r, c);
        // Tested first, because NaN would also fail v >= 0 and be written as a zero distance like
        // a negative F_ST.
        if (std::isnan(v)) {
          out.text(fmt::kNotComputed);
          out.put(' ');
        } else if (v >= 0.0f) {
          out.fixed(static_cast<double>(v), 7, 5);
          out.put(' ');
        } else {
          out.text("   0.0 ");  // "0.0 " right-justified in seven characters
        }
      }
      out.text("0.0\n");
    }
  }
  close_written_file(f, from, "Fst.txt");
}

}  // namespace

// Runs in three stages: Populations is put in sample number order, the pairs are computed and
// tested, then the result blocks and Fst.txt are written. Writing starts after the last pair, so
// an error or a stop request inside the loop leaves no partial matrices. Those cases return 0,
// while recessive unphased data return 1 after a message.
int Amova::CalcPairDist() {
  const char* from = "Amova::CalcPairDist()";
  settings& s = *Settings;
  const ProfileSettings& prof = ProjectSamples->profile();
  const DistMat& d = *ProjectDistMat;
  const int n_pop = ProjectSamples->size();
  TriMat fst(n_pop), pvalues(n_pop), errors(n_pop);

  int M = s.NumPermutationsFST;
  if (prof.GenotypicData && prof.GameticPhase == 0 && s.RecessiveAllelesEM) {
    if (s.ResultStream != nullptr)
      *s.ResultStream << "Population pairwise FSTs not possible with recessive Data" << "\n";
    return 1;
  }
  // Without permutations the matrices are still written; only the P blocks are left out.
  const bool test = s.TestSignificancePairewiseFST != 0 && M > 0;
  int k = 0, q = 0;
  // Rounds M down to k batches of q permutations, which the standard error of P needs: M = 1000
  // gives k = 31, q = 32 and M = 992. The reported number of permutations is the rounded one.
  if (M > 0) {
    k = static_cast<int>(std::sqrt(static_cast<double>(M)));
    q = M / k;
    M = q * k;
  }
  NumPermutations = M;
  if (s.StopRequested) return 0;
  s.CurrentTask = "Computing pairwise distances...";
  const long start = platform::clock_ms();

  Populations.assign(static_cast<std::size_t>(n_pop), nullptr);
  for (int i = 0; i < n_pop; ++i) {
    Population* p = &(*ProjectSamples)[i];
    const int a = p->sample_number;
    // n_pop distinct numbers within 0 .. n_pop - 1 fill every slot, so no null pointer is left for
    // the loops below.
    if (a < 0 || a >= n_pop || Populations[static_cast<std::size_t>(a)] != nullptr) {
      E.error(ERROR, from, Msg::ill_defined_structure);
      Populations.clear();
      return 0;
    }
    Populations[static_cast<std::size_t>(a)] = p;
  }
  // Drops the permutation vectors on each way out from here on. It holds a reference, so
  // Populations must keep its pointers until the function returns.
  struct VectorsGuard {
    std::vector<Population*>& pops;
    ~VectorsGuard() {
      for (Population* p : pops) p->DeletePermutationVectors();
    }
  } guard{Populations};
  float largest = 0.0f;
  for (Population* p : Populations) {
    p->CreatePermutationVectors(d.label_count());
    largest = std::max(largest, p->sample_size);
  }
  std::vector<int> genes;
  // Twice the largest sample holds any pair, so one vector serves the whole loop.
  genes.assign(2 * static_cast<std::size_t>(largest), 0);
  long seed = 7;
  if (test) {
    seed = analysis_seed();
    ran3(&seed);
  }
  const bool unphased = prof.GenotypicData && prof.GameticPhase == 0;
  std::vector<float> hits(static_cast<std::size_t>(k) + 2, 0.0f);
  std::ostream& log = progress_stream();

  for (int i = 0; i < n_pop; ++i) {
    log << "\n" << std::string(static_cast<std::size_t>(i), '\t');
    Population* a = Populations[static_cast<std::size_t>(i)];
    // Cells are stored with i < j but read by the writers with the larger index first, so this
    // relies on TriMat serving both orders from one element.
    for (int j = i + 1; j < n_pop; ++j) {
      Population* b = Populations[static_cast<std::size_t>(j)];
      if (const int filled = fill_bipop_vector(a, b, genes.data()); filled != 1) {
        E.error(ERROR, from,
                filled == 0 ? Msg::haplotype_list_incompatible_with_matrix : Msg::haplotype_sum_not_sample_size);
        return 0;
      }
      hand_over(a, b, genes.data());
      const double S = static_cast<double>(a->sample_size) + b->sample_size;
      // The reciprocal of the S - 2 degrees of freedom within populations; the constant stands in
      // where S - 2 would be zero or negative.
      const double c = S > 2.0 ? 1.0 / (S - 2.0) : 100000.0;
      // Sizes 10 and 20 give 30 - 500 / 30 = 13.33. The value is rounded to float, and the double
      // n0 used below carries that rounding.
      const float n0f = static_cast<float>(
          S - (static_cast<double>(a->sample_size) * a->sample_size + static_cast<double>(b->sample_size) * b->sample_size) / S);
      // Written as a negation so that NaN from two empty populations is caught too; one empty
      // population gives exactly 0. Either ends the whole analysis, not just this pair.
      if (!(n0f > 0.0f)) {
        E.error(WARNING, from, Msg::no_degrees_of_freedom);
        return 0;
      }
      NCoef[0] = n0f;
      const double n0 = n0f;
      const double ssw = a->SSDWP_div_freq(d) + b->SSDWP_div_freq(d);
      // The sum over all pairs of the pair's copies: the same for every permutation.
      const double total = a->ComputeSSDAP(b, d) + a->ssd_wp + b->ssd_wp;
      // Two populations leave one degree of freedom among them, so ssa needs no division. With
      // sizes 10 and 10, total / S = 12 and ssw = 9: ssa = 3, vb = 9 / 18 = 0.5, n0 = 10, va =
      // 0.25 and F_ST = 0.25 / 0.75 = 0.333.
      const double ssa = total / S - ssw;
      const double vb = ssw * c;
      const double va = (ssa - vb) / n0;
      // Va + Vb <= 0 with Va != 0 (non-Euclidean distances) has no F_ST.
      fst(i, j) = va + vb > 0.0 ? static_cast<float>(va / (va + vb)) : (va == 0.0 ? 0.0f : kNotComputedCell);
      if (!test) continue;

      const double c1 = 1.0 / n0, c2 = c / n0;
      // This is va written as a function of the within sum alone, the one quantity a shuffle
      // changes. The observed value goes through the same formula, so rounding does not separate
      // equal splits.
      auto statistic = [&](double w) { return c1 * (total / S - w) - c2 * w; };
      const double observed = statistic(ssw);
      std::fill(hits.begin(), hits.end(), 0.0f);
      int count = 0, batch = 0;
      const int ni = static_cast<int>(a->sample_size);
      const int all = static_cast<int>(S);
      for (int m = 0; m < M; ++m) {
        ++batch;
        // Shuffles the previous arrangement further; the original order need not be restored,
        // because the draw is uniform from any starting order.
        shuffle_bipop_vector(genes.data(), ni, all, unphased, &seed);
        hand_over(a, b, genes.data());
        const double x = statistic(a->SSDWP_div_freq(d) + b->SSDWP_div_freq(d));
        // Ties count as at least as large as observed, and the tolerance catches those that differ
        // by rounding.
        if (x > observed || std::fabs(x - observed) < TieTolerance) {
          ++count;
          hits[static_cast<std::size_t>(batch - 1)] += 1.0f;
        }
        if (m % 100 == 0) {
          s.WorkDone += 1.0f;
          s.print_message();
          if (s.StopRequested) return 0;
        }
        // Permutation m thus lands in hits[m % k], and since M = q * k each batch receives exactly
        // q of them.
        if (batch == k) batch = 0;
      }
      const float p = static_cast<float>(count) / static_cast<float>(M + 1);
      double sum = 0.0;
      for (int t = 0; t < k; ++t) {
        const double dv = hits[static_cast<std::size_t>(t)] / static_cast<float>(q) - p;
        sum += dv * dv;
      }
      pvalues(i, j) = p;
      // Standard error of a mean over k batches: two batches at 0.1 and 0.3 around p = 0.2 give
      // sqrt(0.02 / 2) = 0.1. One batch has no spread to measure, so the error is 0.
      errors(i, j) = k > 1 ? static_cast<float>(std::sqrt(sum / (static_cast<double>(k - 1) * k))) : 0.0f;
    }
  }
  log << "\n" << (platform::clock_ms() - start) << " ms to compute significance." << "\n";

  {
    std::ostream& os = result_stream(&s);
    std::size_t longest = 0;
    for (const Population* p : Populations) longest = std::max(longest, p->name.size());
    int w = std::max(static_cast<int>(longest) + 1, 10);
    os << "\n------------------------\n" << "Population pairwise FSTs" << "\n------------------------\n\n";
    if (s.ComputeConventionalFST) {
      os << "Computing conventional F-Statistics from haplotype frequencies" << "\n";
    } else if (s.ComputeDistanceMatrixAMOVA) {
      os << "\nDistance method: ";
      if (const char* name = amova_distance_name(prof.DataType, s.DistanceMethodAMOVA)) os << name << "\n";
    }
    os << "\n\nPopulations are :\n\n";
    write_header(os, Populations, 2 * w + 2, w);
    write_rows(os, Populations, w, [&](std::ostream& o, int r, int c) {
      const float f = fst(r, c);
      if (std::isnan(f))
        o << fmt::T(w) << fmt::kNotComputed;
      else
        o << fmt::F(w, 5) << f;
    });
    write_fst_file(Populations, fst, from);

    if (test) {
      os << "\n\n------------\n" << "FST P values" << "\n------------\n\n"
         << "Number of permutations : " << M << "\n\n";
      // The wider w stays in force for the derived matrices further down, so their columns depend
      // on whether the test ran.
      w = std::max(w + 1, 10);
      write_header(os, Populations, 2 * w + 4, w + 8);
      write_rows(os, Populations, w, [&](std::ostream& o, int r, int c) {
        o << fmt::F(w, 5) << pvalues(r, c) << "+-" << fmt::F(5, 4) << errors(r, c);
      });
      os << "\n\n------------\n" << "Matrix of significant Fst P values"
         << "\nSignificance Level=" << fmt::F(0, 4) << s.SignificanceLevelFST << "\n------------\n\n"
         << "Number of permutations : " << M << "\n\n";
      write_header(os, Populations, 2 * w + 2, w);
      write_rows(os, Populations, w, [&](std::ostream& o, int r, int c) {
        // The comparison is strict: a P value equal to the level prints "-".
        o << fmt::T(w) << (pvalues(r, c) < s.SignificanceLevelFST ? "+" : "-");
      });
    }
    os << "\n\n---------------------------------------------------\n"
       << "Matrix of coancestry coefficients as t/M=-ln(1-FST)\n"
       << "(M=N for haploid data, M=2N for diploid data))"
       << "\n---------------------------------------------------\n" << "\n";
    write_derived(os, Populations, fst, w, coancestry);
    os << "\n\n----------------------------------------------------\n"
       << "Matrix of Slatkin linearized FSTs as t/M=FST/(1-FST)\n"
       << "(M=N for haploid data, M=2N for diploid data))"
       << "\n----------------------------------------------------\n" << "\n";
    write_derived(os, Populations, fst, w, slatkin);
    os << "\n\n------------------------------------------------------------------\n"
       << "Matrix of M values (M=Nm for haploid data, M=2Nm for diploid data)"
       << "\n------------------------------------------------------------------\n" << "\n";
    write_derived(os, Populations, fst, w, migrants);
    os << "\n" << "\n";
  }
  log << "\nAll FST distances have been computed and written to file\n" << "\n";
  return 1;
}
