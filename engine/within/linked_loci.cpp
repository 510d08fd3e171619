// Number of loci each locus is significantly linked with: the histogram of the exact test, in the
// result stream and the linked-loci file, and the block of the likelihood-ratio test in that file.
#include <algorithm>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "engine/core/trimat.h"
#include "engine/data/allele_db.h"
#include "engine/within/popgenetics.h"

// Sets levels[i] to the count of the second most frequent allele at loci[i], which with three or
// more alleles is not the rarest one. Counts 7, 3 and 2 give 3; a locus with a single allele gives
// 0. On an invalid entry the method returns at once and leaves the remaining levels as the caller
// set them.
void PopGenetics::init_all_min_allele(const int& c, int* loci, int* levels) {
  const std::string missing(1, profile.MissingData);
  for (int i = 0; i < c; ++i) {
    const int locus = loci[i];
    std::unordered_map<const TAllele*, long> counts;
    std::vector<const TAllele*> order;
    for (const PHaploDef& e : haplo_list) {
      if (e.hapl == nullptr || locus < 0 || static_cast<int>(e.hapl->alleles.size()) <= locus) {
        E.error(ERROR, "PopGenetics::init_all_min_allele()", Msg::contingency_index_invalid);
        return;
      }
      const TAllele* a = e.hapl->alleles[static_cast<std::size_t>(locus)];
      if (a == nullptr || a->name == missing) continue;
      auto [it, fresh] = counts.emplace(a, 0);
      if (fresh) order.push_back(a);
      it->second += e.count;
    }
    long largest = 0, second = 0;
    for (const TAllele* a : order) {
      const long x = counts[a];
      // Equality counts as a new largest, so a tie moves the old value down: 5 and 5 give a second
      // count of 5, not 0.
      if (x >= largest) {
        second = largest;
        largest = x;
      } else if (x > second) {
        second = x;
      }
    }
    levels[i] = static_cast<int>(second);
  }
}

// Prints two tables, counts and percentages, with one row per threshold t. A locus takes part in
// row t when its second most frequent allele was counted at least t times, which shows how far the
// links rest on rare alleles. The matrix p is indexed by position in loci, with the larger
// position first.
void PopGenetics::print_ld_histo(int c, int* loci, TriMat& p, settings& s, std::ostream& out) {
  if (c < 1) return;
  std::vector<int> linked(static_cast<std::size_t>(c) + 1, 0), levels(static_cast<std::size_t>(c) + 1, 0);
  // Opened for appending, so blocks written earlier to the same file are kept.
  std::ofstream file(s.LinkedLociFile, std::ios::out | std::ios::app);
  init_all_min_allele(c, loci, levels.data());
  int highest = 0;
  for (int i = 0; i < c; ++i) highest = std::max(highest, levels[static_cast<std::size_t>(i)]);
  // At most five rows are printed. If no locus has a second allele, highest is 0 and only the
  // headers appear.
  highest = std::min(5, highest);
  const float level = s.SignificanceLevelLD;

  // Linked counts at threshold t; returns the number of loci taking part.
  auto count_at = [&](int t) {
    // The array is shared by all thresholds, so count_at(t) has to run before row t reads it.
    std::fill(linked.begin(), linked.end(), 0);
    int taking_part = 0;
    for (int i = 0; i < c; ++i) {
      if (levels[static_cast<std::size_t>(i)] >= t) ++taking_part;
      for (int j = 0; j < i; ++j) {
        // Both loci must reach the threshold. With levels 4, 1 and 6 at t = 2, only the pair of
        // the first and third can count, and two loci take part.
        if (levels[static_cast<std::size_t>(i)] < t || levels[static_cast<std::size_t>(j)] < t) continue;
        // A P that was not computed is NaN and compares false, so such a pair is not counted as
        // linked.
        if (p(i, j) < level) {
          ++linked[static_cast<std::size_t>(i)];
          ++linked[static_cast<std::size_t>(j)];
        }
      }
    }
    return taking_part;
  };
  auto file_header = [&] {
    file << "y\\Locus: ";
    for (int i = 0; i < c; ++i) file << "\t" << loci[i];
    file << "\t" << "   No. of Loci" << "\n";
  };
  auto takes_part = [&](int i, int t) { return levels[static_cast<std::size_t>(i)] >= t; };

  const std::string dashes_5 = std::string(static_cast<std::size_t>(c) * 5, '-');
  out << "\nNumber of linked loci per polymorphic locus (significance level=";
  out.precision(4);
  out << level << "):\n";
  out << "---------------------------" << dashes_5 << "\n";
  out << "y\\Locus: ";
  for (int i = 0; i < c; ++i) out << std::setw(5) << loci[i];
  out << std::setw(13) << "   No. of Loci" << "\n";
  out << "-----------------------------" << dashes_5 << "\n";
  file_header();
  for (int t = 1; t <= highest; ++t) {
    const int m = count_at(t);
    out << std::setw(6) << t << std::setw(3) << " ";
    file << t;
    for (int i = 0; i < c; ++i) {
      if (takes_part(i, t)) {
        out << std::setw(5) << linked[static_cast<std::size_t>(i)];
        file << "\t" << linked[static_cast<std::size_t>(i)];
      } else {
        out << std::setw(5) << "*";
        // The file takes -1 where the stream shows a star, which keeps the column numeric and
        // distinct from a true count of 0.
        file << "\t" << "-1";
      }
    }
    out << "  " << std::setw(11) << m << "\n";
    out << "-----------------------------" << dashes_5 << "\n";
    file << "\t" << m << "\n";
  }
  out << "\n\n" << "\n";
  file << "\n\n" << "\n";

  const std::string dashes_8 = std::string(static_cast<std::size_t>(c) * 8, '-');
  out << "\nPercentage of linked loci per locus (significance level=";
  out.precision(4);
  out << level << "):\n";
  out << "---------------------------" << dashes_8 << "\n";
  out << "y\\Locus: ";
  for (int i = 0; i < c; ++i) out << std::setw(8) << loci[i];
  out << "   No. of Loci" << "\n";
  out << "-----------------------------" << dashes_8 << "\n";
  file_header();
  for (int t = 1; t <= highest; ++t) {
    // A locus can be linked with at most m - 1 others, the divisor below. The floor of 2 avoids
    // dividing by zero when one locus takes part alone. With 4 loci, 2 links give 2/3, or 66.7
    // percent.
    const int m = std::max(2, count_at(t));
    out << std::setw(6) << t << "   ";
    file << t;
    for (int i = 0; i < c; ++i) {
      if (takes_part(i, t)) {
        const float percent = static_cast<float>(linked[static_cast<std::size_t>(i)]) / static_cast<float>(m - 1) * 100.0f;
        // These settings affect the result stream only; the file keeps its default format and so
        // more digits, 66.6667 against 66.7. The flags stay set on the stream after the method
        // returns.
        out.setf(std::ios::fixed | std::ios::showpoint | std::ios::right);
        out.precision(1);
        out << std::setw(8) << percent;
        file << "\t" << percent;
      } else {
        out << std::setw(8) << "*";
        file << "\t" << "-1";
      }
    }
    out << "  " << std::setw(11) << m << "\n";
    out << "-----------------------------" << dashes_8 << "\n";
    out.precision(13);
    file << "\t" << m << "\n";
  }
  out << "\n\nRemark: All these results can be found in the file: " << s.LinkedLociFile << "\n";
}

// Appends one row per locus, numbered from 0. A null linked gives counts of 0; otherwise it must
// hold at least n values.
void Population::make_xl_file(const std::string& file_name, int n, const int* linked) {
  std::ofstream file(file_name, std::ios::out | std::ios::app);
  file << "Histogram for population : " << name << "\n"
       << "\n"
       << "Loci \t  Number of linked loci\t Polymorphic Locus"
       << "\n";
  for (int i = 0; i < n; ++i) {
    // A locus beyond the end of polymorphic_loci is reported as not polymorphic rather than read
    // out of range.
    const bool polymorphic = i < static_cast<int>(polymorphic_loci.size()) && polymorphic_loci[static_cast<std::size_t>(i)];
    file << i << "\t" << (linked != nullptr ? linked[i] : 0) << "\t" << (polymorphic ? "1" : "0") << "\n";
  }
  file << "\n"
       << "\n";
}
