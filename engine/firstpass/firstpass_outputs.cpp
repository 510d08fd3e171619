// The first-pass build's AMOVA outputs: the hand-over files of the group search after the
// population sums of squares, the F_CT record of the design with groups, and "Fst_signif.txt"
// rewritten by the one-group design.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/between/amova.h"
#include "engine/between/engine_variant.h"
#include "engine/core/errors.h"
#include "engine/data/population.h"
#include "platform/files.h"
#include "platform/format.h"

namespace {

// A hand-over file is complete or absent: the search must never read a partial one.
// A text stream that did not take everything (an allocation failed inside it) is not complete.
void hand_over(const char* name, const std::string& text, bool complete = true) {
  if (!complete || !platform::write_file_whole(name, text))
    E.error(ERROR, std::string("Amova::compute_SSDP() (") + name + ")", Msg::invalid_stream);
}

// Sums that left the range of the numbers holding them (distances near the largest float) cannot
// be handed over: the search would read "inf" or "nan" as numbers.
bool sums_are_finite(const Amova& job) {
  const int P = static_cast<int>(job.Populations.size());
  for (int j = 0; j < P; ++j) {
    if (!std::isfinite(job.Populations[static_cast<std::size_t>(j)]->ssd_wp)) return false;
    for (int q = 0; q <= j; ++q)
      if (!std::isfinite(job.PopSSDMatrix(q, j))) return false;
  }
  return true;
}

void write_hand_over_files(const Amova& job) {
  if (!sums_are_finite(job)) {
    E.error(ERROR, "Amova::compute_SSDP() (SSDWP.txt, SSDP_matrix.txt)", Msg::numerical_error);
    return;
  }
  std::ostringstream counts;
  // Whole numbers: the search reads them as integers.
  for (const Population* p : job.Populations) counts << std::llround(p->sample_size) << "\n";
  hand_over("nbgenecopies.txt", counts.str(), !counts.fail());
  std::ostringstream within;
  for (const Population* p : job.Populations) within << p->ssd_wp << "\n";
  hand_over("SSDWP.txt", within.str(), !within.fail());
  // Fixed notation, five decimals, right-justified in seven characters.
  std::string pairs;
  const std::size_t P = job.Populations.size();
  // Eight characters a cell at least: grown by doubling, the text of 1 600 samples would take twice its 10 MB.
  pairs.reserve(P * (P + 1) / 2 * 8 + P * 8 + 16);
  for (std::size_t k = 1; k <= P; ++k) pairs += std::to_string(k) + " ";
  pairs += "\n\n";
  for (std::size_t j = 0; j < P; ++j) {
    for (std::size_t q = 0; q <= j; ++q) {
      fmt::append_fixed(pairs, static_cast<double>(job.PopSSDMatrix(static_cast<int>(q), static_cast<int>(j))), 7, 5);
      pairs += ' ';
    }
    pairs += '\n';
  }
  hand_over("SSDP_matrix.txt", pairs);
}

void append_fct_record(double fct, bool fct_known, double p, bool se_known, double se) {
  std::ofstream record("results.txt", std::ios::app);
  record << "FCT = ";
  if (fct_known)
    record << fct;
  else
    record << fmt::kNotComputed;
  record << " P(rand. value <= obs. value) = " << fmt::F(8, 5) << p << "+-";
  if (se_known)
    record << fmt::F(0, 5) << se;
  else
    record << fmt::kNotComputed;
  record << "\t";
  close_written_file(record, "Amova::AMOVA_G_P_H()", "results.txt");
}

}  // namespace

const EngineVariant kFirstPassVariant{"zor_runfirstAMO.zrs", false, true, write_hand_over_files, nullptr, true,
                                      append_fct_record};
