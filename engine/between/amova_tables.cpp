// The result tables of the designs: sums of squares, components and fixation indices, and the
// lines of the significance tests.
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "engine/between/amova.h"
#include "engine/core/settings.h"
#include "platform/format.h"

namespace {

const char* const kDashes70 = "----------------------------------------------------------------------";

// A value in a field of the table; sums beyond the range of the numbers (distances near the
// largest float) could not be computed. A value too long for its field in fixed notation, which
// would run into the field before it, is written in general notation.
void write_value(std::ostream& os, int width, int precision, double value, bool known = true) {
  // Infinity and NaN leave by the same path as an unknown value, so a caller may pass the plain
  // result of a division by 0.
  if (!known || !std::isfinite(value)) {
    os << fmt::T(width) << fmt::kNotComputed;
    return;
  }
  os << fmt::F(width, precision);
  // Room for the longest finite double in fixed notation: 309 digits, a sign, a point and the few
  // decimals that the callers here ask for.
  char text[400];
  // snprintf returns the full length of the text, which must stay below the width so that at least
  // one blank precedes the number. With width 15 and precision 3, 1234567890.123 takes 14
  // characters and stays fixed; 12345678901.234 takes 15 and becomes 1.23457e+10.
  if (std::snprintf(text, sizeof text, "%.*f", precision, value) < width) {
    os << value;
  } else {
    std::snprintf(text, sizeof text, "%g", value);
    os << text;
  }
}

// A fixation index over a variance of 0 (no usable locus, no difference) could not be computed.
void write_index(std::ostream& os, double value, bool known) { write_value(os, 12, 5, value, known); }

void write_block_head(std::ostream& os) {
  os << "\n--------------------------\n"
     << "AMOVA design and results :\n"
     << "--------------------------\n\n"
     << kDashes70 << "\n"
     << " Source of                  Sum of      Variance         Percentage\n"
     << " variation      d.f.        squares     components       of variation\n"
     << kDashes70 << "\n";
}

// One row: its label lines, then d.f., sum of squares, component, name and percentage (not
// computed when the total variance is 0).
void write_row(std::ostream& os, const char* labels, int df_width, float df, double ss,
               double component, const char* name, double total, bool total_known, const char* row_end) {
  // The d.f. width depends on the last label line, so that the numbers end in one column: "
  // populations" has 12 characters and takes 7, " groups" has 7 and takes 12, both ending at 19. A
  // new label needs its width worked out the same way.
  os << labels << fmt::I(df_width) << static_cast<int>(df);
  write_value(os, 15, 3, ss);
  write_value(os, 15, 5, component);
  os << name;
  // A negative component gives a negative share here; 2.5 of a total of 10 gives 25.00.
  write_value(os, 17, 2, component / total * 100.0, total_known);
  os << row_end;
}

// " Fixation Indices", one line per index, then the closing dash line.
struct FixationIndex {
  const char* name;
  double value;
  bool known = true;
};
void write_indices(std::ostream& os, std::initializer_list<FixationIndex> indices) {
  os << " Fixation Indices\n";
  for (const FixationIndex& index : indices) {
    os << "      " << index.name << " : ";
    write_index(os, index.value, index.known);
    os << "\n";
  }
  os << kDashes70 << "\n";
}

// n counts gene copies, so callers whose NumGenes holds individuals pass twice that number: 20
// individuals give n = 40 and 39 d.f. The 6 characters of " Total" and a width of 13 end at column
// 19, under the d.f. of the rows.
void write_total(std::ostream& os, double n, double ss, double total) {
  os << kDashes70 << "\n" << " Total" << fmt::I(13) << static_cast<int>(n - 1);
  write_value(os, 15, 3, ss);
  write_value(os, 15, 5, total);
  os << "\n" << kDashes70 << "\n";
}

}  // namespace

void Amova::write_p_lines(std::ostream& os, const AmovaTest& t, const char* first_label,
                          bool header) const {
  if (header)
    os << "\nSignificance tests (" << NumPermutations << " permutations)\n"
       << "------------------\n\n";
  // The tail chooses just the wording of the third line; p_third must already hold the probability
  // for that tail.
  const bool upper = t.tail == AmovaTest::Upper;
  os << first_label << fmt::F(8, 5) << t.p_main << "\n";
  os << "             P(rand. value = obs. value)  = " << fmt::F(8, 5) << t.p_equal << "\n";
  os << (upper ? "             P(rand. value >= obs. value) = " : "             P(rand. value <= obs. value) = ")
     << fmt::F(8, 5) << t.p_third << "+-";
  if (t.se_known)
    os << fmt::F(0, 5) << static_cast<double>(t.se);
  else
    os << fmt::kNotComputed;
  os << "\n" << "\n";
}

// One group of populations -------------------------------------------------------------------

void Amova::table_1G_P(const DesignSums& sums) {
  const double N = NumGenes;
  const bool total_known = sums.total_known;
  std::ostream& os = result_stream(Settings);
  write_block_head(os);
  // Index, sum of squares and component go together by level: DF[0] with SSDAP and Sigma_A, DF[1]
  // with SSDWP and Sigma_B. The same Sigma letter stands for another level in the other designs,
  // so rows cannot be copied between tables unchanged.
  write_row(os, " Among\n populations", 7, DF[0], SSDAP, Sigma_A, " Va", SigmaTotal, total_known, "\n\n");
  write_row(os, " Within\n populations", 7, DF[1], SSDWP, Sigma_B, " Vb", SigmaTotal, total_known, "\n");
  write_total(os, N, SSDTotal, SigmaTotal);
  os << " Fixation Index      FST : ";
  write_index(os, FST, total_known);
  os << "\n";
  os << kDashes70 << "\n";
}

// Groups of populations ----------------------------------------------------------------------

void Amova::table_G_P(const DesignSums& sums, bool unphased) {
  const double N = NumGenes;
  // FSC needs its own flag: its divisor is the variance within groups, Vb + Vc, which can be 0
  // while the total is not, as when all variation lies among groups.
  const bool total_known = sums.total_known, fsc_known = sums.fsc_known;
  std::ostream& os = result_stream(Settings);
  write_block_head(os);
  write_row(os, " Among\n groups", 12, DF[0], SSDAG, Sigma_A, " Va", SigmaTotal, total_known, "\n\n");
  write_row(os, " Among\n populations\n within\n groups", 12, DF[1], SSDAP, Sigma_B, " Vb", SigmaTotal, total_known,
            "\n\n");
  write_row(os, " Within\n populations", 7, DF[2], SSDWP, Sigma_C, " Vc", SigmaTotal, total_known, "\n");
  write_total(os, N, SSDTotal, SigmaTotal);
  // Both branches print the same three indices with the same flags; just the places of FST and FSC
  // change.
  if (unphased)
    write_indices(os, {{"FST", FST, total_known}, {"FSC", FSC, fsc_known}, {"FCT", FCT, total_known}});
  else
    write_indices(os, {{"FSC", FSC, fsc_known}, {"FST", FST, total_known}, {"FCT", FCT, total_known}});
}

// Individuals: one population ------------------------------------------------------------------

void Amova::table_1G_1P_I(const DesignSums& sums) {
  const double N = NumGenes;  // individuals
  const bool total_known = sums.total_known;
  std::ostream& os = result_stream(Settings);
  write_block_head(os);
  // With a single population there is no level among populations, so the sum within the
  // population, SSDWP, belongs to the row among individuals.
  write_row(os, " Among\n individuals", 7, DF[0], SSDWP, Sigma_A, " Va", SigmaTotal, total_known, "\n");
  write_row(os, " Within\n individuals", 7, DF[1], SSDWI, Sigma_B, " Vb", SigmaTotal, total_known, "\n");
  write_total(os, 2.0 * N, SSDTotal, SigmaTotal);
  os << " Fixation Index     FIS : ";
  write_index(os, FIS, total_known);
  os << "\n";
  os << kDashes70 << "\n";
}

// Individuals: one group of populations --------------------------------------------------------

void Amova::table_1G_P_I(const DesignSums& sums) {
  const double N = NumGenes;  // individuals
  const bool total_known = sums.total_known, fis_known = sums.fis_known;
  std::ostream& os = result_stream(Settings);
  write_block_head(os);
  write_row(os, " Among\n populations", 7, DF[0], SSDAP, Sigma_A, " Va", SigmaTotal, total_known, "\n\n");
  write_row(os, " Among\n individuals\n within\n populations", 7, DF[1], SSDWP, Sigma_B, " Vb", SigmaTotal,
            total_known, "\n\n");
  write_row(os, " Within\n individuals", 7, DF[2], SSDWI, Sigma_C, " Vc", SigmaTotal, total_known, "\n");
  write_total(os, 2.0 * N, SSDTotal, SigmaTotal);
  write_indices(os, {{"FIS", FIS, fis_known}, {"FST", FST, total_known}, {"FIT", FIT, total_known}});
}

// Individuals: groups of populations -----------------------------------------------------------

void Amova::table_G_P_I(const DesignSums& sums) {
  const double G = TotalGeneCopies;
  const bool total_known = sums.total_known, fsc_known = sums.fsc_known, fis_known = sums.fis_known;
  std::ostream& os = result_stream(Settings);
  write_block_head(os);
  write_row(os, " Among\n groups", 12, DF[0], SSDAG, Sigma_A, " Va", SigmaTotal, total_known, "\n\n");
  write_row(os, " Among\n populations\n within\n groups", 12, DF[1], SSDAP, Sigma_B, " Vb", SigmaTotal, total_known,
            "\n\n");
  // The row end also writes " Within", the first label line of the next row, which is why the next
  // call starts at " individuals". The two calls have to change together.
  write_row(os, " Among\n individuals\n within\n populations", 7, DF[2], SSDWP, Sigma_C, " Vc", SigmaTotal,
            total_known, "\n Within\n");
  write_row(os, " individuals", 7, DF[3], SSDWI, Sigma_D, " Vd", SigmaTotal, total_known, "\n");
  write_total(os, G, SSDTotal, SigmaTotal);
  // FCT and FIT are divided by the total variance and share its flag. The divisors of FSC (Vb + Vc
  // + Vd) and FIS (Vc + Vd) are smaller sums that can be 0 on their own.
  write_indices(os, {{"FIS", FIS, fis_known},
                     {"FSC", FSC, fsc_known},
                     {"FCT", FCT, total_known},
                     {"FIT", FIT, total_known}});
}
