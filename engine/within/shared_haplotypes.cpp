// Reports of the haplotypes that samples share: pairs at distance 0 and the classes of identical
// haplotypes with their distribution over the samples.
#include <algorithm>
#include <cstdio>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/distmat.h"
#include "engine/core/errors.h"
#include "engine/core/rectmat.h"
#include "engine/data/haplodef.h"
#include "engine/data/population.h"
#include "engine/within/samples.h"

namespace {

// True when d(i, j) is exactly 0. An index outside the matrix is reported by the element access
// and never counts as a distance of 0 (its scratch cell reads 0).
bool zero_distance(const DistMat& d, int i, int j) {
  const float v = d(i, j);
  // The element is read before this test so that the access can report a bad index. In
  // constant_mode the indices are not tested and the value alone decides.
  if (!d.constant_mode && (i < 0 || j < 0 || i >= d.dim || j >= d.dim)) return false;
  return v == 0.0f;
}

// Header line, separator and the class rows of one table.
void write_table(std::ostream& os, const Samples& samples, const Haplo_DB& list,
                 const std::vector<std::vector<int>>& classes, const RectMat& counts, int wn,
                 int wh, int t, bool relative) {
  // Columns line up because a count takes wn + 2 characters and 3 blanks, which equals the wn + 5
  // of the headings, and an id takes wh and 10 blanks, which equals wh + 10. A stream width holds
  // for one output only, so it is set again before each field.
  const int p = samples.size();
  os.width(wh + 10);
  os << "Haplotype:";
  for (int s = 0; s < p; ++s) {
    os.width(wn + 5);
    os << samples[s].name;
  }
  os << "\n";
  os.width(wh + 10);
  os << "          ";
  for (int s = 0; s < p; ++s) {
    char size_text[32];
    // Built as one text so that the width covers the brackets and the number together; written
    // piece by piece, it would pad only the opening bracket.
    std::snprintf(size_text, sizeof size_text, "(%d)", static_cast<int>(samples[s].sample_size));
    os.width(wn + 5);
    os << size_text;
  }
  os << "\n" << std::string(static_cast<std::size_t>(t), '-') << "\n";
  for (std::size_t c = 0; c < classes.size(); ++c) {
    const std::vector<int>& members = classes[c];
    for (std::size_t m = 0; m < members.size(); ++m) {
      os.width(wh);
      os << list[members[m]].id << "          ";
      // Members of a class stand on lines of their own, and only the last line carries the counts,
      // which belong to the class as a whole.
      if (m + 1 < members.size()) {
        os << "\n";
        continue;
      }
      for (int s = 0; s < p; ++s) {
        // Unlike the width, the precision stays set on the stream, so the table of counts has to
        // be written before the relative one.
        if (relative) os.precision(3);
        os.width(wn + 2);
        os << counts(static_cast<int>(c), s) << "   ";
      }
      os << "\n" << std::string(static_cast<std::size_t>(t), ' ') << "\n";
    }
  }
}

}  // namespace

bool check_haplotype_classes(const std::vector<char>& in_class, std::size_t class_count,
                             const std::vector<int>& listing) {
  if (std::find(in_class.begin(), in_class.end(), 0) != in_class.end()) {
    progress_stream() << "\n\tSamples::print_out_haplo_cl(): inconsistent class found.\n" << std::endl;
    return false;
  }
  // A wrong number of separators is only logged, because the tables are built from the classes and
  // not from the listing. An empty list passes with 0 classes and 0 separators.
  const auto separators = static_cast<std::size_t>(std::count(listing.begin(), listing.end(), -1));
  if (separators != class_count)
    progress_stream() << "\n\tSamples::print_out_haplo_cl():the number of class separator is not right.\n"
                      << std::endl;
  return true;
}

// Compares entries through their definitions' matrix rows, so d must be indexed by matrix_index.
// Returns 1 on every path, including null arguments, and therefore does not tell whether anything
// was shared.
int Population::print_out_redondant(Population* other, std::ostream* out, const DistMat& d) {
  if (!other || !out) return 1;
  std::ostream& os = *out;
  const bool self = other == this;
  bool found = false;
  for (std::size_t a = 0; a < haplo_list.size(); ++a) {
    const HaploDef* ha = haplo_list[a].hapl;
    if (!ha) continue;
    // Within one sample, starting behind a lists each pair once and never an entry with itself: 4
    // entries give 3 + 2 + 1 = 6 comparisons. Two different samples are compared in full.
    for (std::size_t b = self ? a + 1 : 0; b < other->haplo_list.size(); ++b) {
      const HaploDef* hb = other->haplo_list[b].hapl;
      if (!hb || !zero_distance(d, ha->matrix_index, hb->matrix_index)) continue;
      // The heading waits for the first match, so samples that share nothing leave no output.
      if (!found) {
        os << "\n\tHaplotypes shared between \"" << name << "\" and \"" << other->name << "\":\n"
           << std::endl;
        found = true;
      }
      os << "\t\t" << ha->id << " = " << hb->id << "\n";
    }
  }
  if (found) os << std::endl;
  return 1;
}

// Groups the definitions into classes, adds up each class per sample, and writes the counts
// followed by the same table as fractions.
void Samples::print_out_haplo_cl(std::ostream* out, const DistMat& d, Haplo_DB* list) {
  if (!out || !list) return;
  const int h_count = list->size();
  // The matrix needs one row for each definition, otherwise matrix_index could point to the wrong
  // haplotype; a constant matrix is exempt.
  if (!d.constant_mode && d.dim != h_count) {
    E.error(WARNING, " Samples::print_out_haplo_cl()", Msg::haplotype_list_incompatible_with_matrix);
    return;
  }
  std::ostream& os = *out;
  const int p = size();
  int wn = 0;
  for (int s = 0; s < p; ++s) wn = std::max(wn, static_cast<int>((*this)[s].name.size()));
  int wh = 0;
  for (int h = 0; h < h_count; ++h) wh = std::max(wh, static_cast<int>((*list)[h].id.size()));
  // Width of a full table row. With names up to 6 characters, ids up to 4 and 3 samples it is 11 *
  // 3 + 14 = 47.
  const int t = (wn + 5) * p + wh + 10;

  // Classes over list positions; distances always between the definitions' matrix rows. The
  // listing holds the members class after class, each class closed by a separator (-1).
  std::vector<std::vector<int>> classes;
  std::vector<int> listing;
  std::vector<char> in_class(static_cast<std::size_t>(h_count), 0);
  // The first definition not yet in a class becomes the head of a new one and collects the free
  // definitions at distance 0 from it. Members are compared with the head only, so if A matches B
  // and B matches C but A does not match C, C starts its own class.
  for (int h = 0; h < h_count; ++h) {
    if (in_class[static_cast<std::size_t>(h)]) continue;
    const int head_row = (*list)[h].matrix_index;
    classes.push_back({h});
    listing.push_back(h);
    // Marked before the inner loop, which would otherwise meet the head again and could list it
    // twice.
    in_class[static_cast<std::size_t>(h)] = 1;
    for (int i = 0; i < h_count; ++i) {
      if (in_class[static_cast<std::size_t>(i)]) continue;
      if (zero_distance(d, head_row, (*list)[i].matrix_index)) {
        classes.back().push_back(i);
        listing.push_back(i);
        in_class[static_cast<std::size_t>(i)] = 1;
      }
    }
    listing.push_back(-1);
  }
  if (!check_haplotype_classes(in_class, classes.size(), listing)) return;

  const int c_count = static_cast<int>(classes.size());
  RectMat counts(c_count, p);
  for (int c = 0; c < c_count; ++c) {
    // The head's row represents the class; a sample's entries are matched to it by distance, since
    // they point to definitions and not to list positions.
    const int head_row = (*list)[classes[static_cast<std::size_t>(c)].front()].matrix_index;
    for (int s = 0; s < p; ++s) {
      double sum = 0.0;
      for (const PHaploDef& e : (*this)[s].haplo_list)
        if (e.hapl && zero_distance(d, e.hapl->matrix_index, head_row)) sum += e.count;
      counts(c, s) = sum;
    }
  }

  os << "\n\nTable of the Haplotype distribution through the Populations:\n" << std::endl;
  write_table(os, *this, *list, classes, counts, wn, wh, t, false);

  // Turns each sample's column into fractions in place, which is why the counts are printed first.
  // Counts of 3 and 1 become 0.75 and 0.25; a column with total 0 stays at 0 instead of being
  // divided.
  for (int s = 0; s < p; ++s) {
    double total = 0.0;
    for (int c = 0; c < c_count; ++c) total += counts(c, s);
    if (total > 0.0)
      for (int c = 0; c < c_count; ++c) counts(c, s) /= total;
  }

  os << "\n\nRelative frequencies:\n" << std::endl;
  write_table(os, *this, *list, classes, counts, wn, wh, t, true);
}
