// The readers of one sample's data block, between "SampleData={" and its "}".
#include "engine/data/sample_readers.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "engine/core/errors.h"
#include "engine/core/lexical.h"
#include "engine/data/haplodef.h"
#include "engine/data/population.h"
#include "platform/text_number.h"

namespace sample_readers {

// value is written only on COUNT_OK, so the caller's variable is untouched by a refusal. The order
// of the tests decides the status: -1.5 is reported as negative, not as non-integral. 2.5 passes
// only when absolute is false.
CountStatus parse_count(const std::string& token, bool absolute, float& value) {
  double v = 0.0;
  if (platform::parse_leading_double(token, v) == 0) return COUNT_NOT_A_NUMBER;
  // The negated comparison also catches NaN, for which every ordered comparison is false, and it
  // keeps the later cast to float within range.
  if (!(std::fabs(v) <= static_cast<double>(FLT_MAX))) return COUNT_OVERFLOW;
  if (v < 0.0) return COUNT_NEGATIVE;
  if (absolute && v != std::floor(v)) return COUNT_NOT_INTEGRAL;
  value = static_cast<float>(v);
  return COUNT_OK;
}

// Without a separator each character is a locus. Otherwise only the non-empty pieces count, so
// runs of separators and trailing ones add nothing: "12  14 " split at blanks has 2 loci, and an
// empty text has 0.
int count_loci(const std::string& text, char separator) {
  if (separator == 0) return static_cast<int>(text.size());
  int n = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) ++n;
    start = end + 1;
  }
  return n;
}

}  // namespace sample_readers

namespace {

// A count as the integer it names, also where it lies beyond an int (a sample size may be any number).
std::string whole_number(float v) {
  // The largest float has 39 digits before the point, so the text fits with its sign.
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", std::trunc(static_cast<double>(v)) + 0.0);  // no "-0"
  return text;
}

using sample_readers::COUNT_OK;

// As the count given to ignore, this value means no limit: the skip ends only at the newline or
// the end of the input.
constexpr auto kWholeLine = std::numeric_limits<std::streamsize>::max();
const char* const kGametic = "Population::read_gametic_data()";
const char* const kGenotypic = "Population::read_genotypic_data()";

// EOF is excluded first, and the cast matters because isgraph is undefined for negative values
// other than EOF.
bool is_graph(int c) { return c != EOF && std::isgraph(static_cast<unsigned char>(c)) != 0; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

std::string format_rel_sum(const char* head, float rel_sum) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%s sum of Relative frequencies=%f", head, static_cast<double>(rel_sum));
  return buffer;
}

// Skips to the first printable character that does not start a comment; EOF when the input ends.
int next_printable(std::istream& ifs) {
  for (;;) {
    const int c = ifs.get();
    if (ifs.fail()) return EOF;
    if (c == '#') {
      ifs.ignore(kWholeLine, '\n');
      continue;
    }
    if (is_graph(c)) return c;
  }
}

}  // namespace

// Reads one haplotype per turn: identifier, count, then data if the line has more. The closing
// brace ends the loop and is put back for the caller. Definitions live in haplo_list_db and are
// looked up by identifier, while haplo_list receives this sample's entries that point to them.
int Population::read_gametic_data(std::istream& ifs, Haplo_DB& haplo_list_db) {
  float sum = 0.0f;
  double sample_copies = 0.0;  // exact where the float sum is not
  float rel_sum = 0.0f;
  const bool relative = profile.Frequency == REL;
  entry_count = 0;

  while (!ifs.fail()) {
    const int first = next_printable(ifs);
    if (first == EOF) {
      E.error(ERROR, kGametic, Msg::invalid_character);
      return 0;
    }
    if (first == '}') {
      // Absolute counts overrule the declared sample size, with a warning when they differ.
      // Relative ones are judged by their own sum, which may stray from 1 by 0.001.
      if (!relative && sum != sample_size) {
        E.error(WARNING,
                std::string("Population::read_gametic_data() (SampleSize=") +
                    whole_number(sample_size) + "; Sum. Freq.=" + whole_number(sum) + ")",
                Msg::haplotype_sum_adjusts_sample_size);
      }
      if (relative && std::fabs(1.0f - rel_sum) > 0.001f)
        E.error(WARNING, format_rel_sum(kGametic, rel_sum), Msg::elements_sum_not_one);
      ifs.putback('}');
      // Replaced only here, because relative frequencies are multiplied by the declared size up to
      // the last entry. With a sum of 0 the inverse keeps its former value, as there is nothing to
      // divide by.
      sample_size = sum;
      if (sum != 0.0f) inv_sample_size = 1.0f / sum;
      return 1;
    }
    ifs.putback(static_cast<char>(first));

    std::string id;
    if (!(ifs >> id)) {
      E.error(ERROR, kGametic, Msg::haplotype_id_unreadable);
      return 0;
    }
    HaploDef* def = haplo_list_db.find_id(id);
    if (def == nullptr) {
      HaploDef fresh;
      fresh.id = id;
      haplo_list_db.append(fresh);
      // Looked up again so that def refers to the entry held by the list; fresh ends with this
      // block.
      def = haplo_list_db.find_id(id);
      if (def == nullptr) {
        E.error(ERROR, kGametic, Msg::haplotype_not_insertable);
        return 0;
      }
    }

    // The count: the first digit, sign or point on the identifier's line starts it.
    int c;
    for (;;) {
      c = ifs.get();
      if (ifs.fail() || c == '\n' || is_digit(c) || c == '+' || c == '-' || c == '.') break;
      // A comment before the count is treated as the end of the line, so the entry fails for want
      // of a count.
      if (c == '#') {
        ifs.ignore(kWholeLine, '\n');
        c = '\n';
        break;
      }
    }
    if (ifs.fail() || c == '\n') {
      E.error(ERROR, kGametic, Msg::haplotype_frequency_unreadable);
      return 0;
    }
    ifs.putback(static_cast<char>(c));
    std::string token;
    ifs >> token;
    float v = 0.0f;
    if (sample_readers::parse_count(token, !relative, v) != COUNT_OK) {
      E.error(ERROR, kGametic, Msg::haplotype_frequency_unreadable);
      return 0;
    }
    if (relative) {
      rel_sum += v;
      // Turns a frequency into copies, rounding halves up: 0.25 of a sample of 50 is 12.5 and
      // becomes 13. The product can overflow a float, hence the test for a finite result.
      v = std::floor(sample_size * v + 0.5f);
      if (!std::isfinite(v)) {
        E.error(ERROR, kGametic, Msg::haplotype_frequency_unreadable);
        return 0;
      }
    }

    // Data on the rest of the line?
    bool has_data = false;
    // Looks ahead only as far as the first printable character, which goes back into the stream
    // for read_data. A closing brace on the count's line is refused: it has to stand on a later
    // line.
    for (;;) {
      c = ifs.get();
      if (ifs.fail() || c == '}') {
        E.error(ERROR, kGametic, Msg::invalid_character);
        return 0;
      }
      if (c == '\n') break;
      if (c == '#') {
        ifs.ignore(kWholeLine, '\n');
        break;
      }
      if (is_graph(c)) {
        ifs.putback(static_cast<char>(c));
        has_data = true;
        break;
      }
    }

    sum += v;

    // A haplotype not yet defined must bring its data now, unless the data type is FREQUENCY,
    // where identifier and count are enough.
    if (def->data.empty()) {
      if (!has_data) {
        if (profile.DataType != FREQUENCY) {
          E.error(ERROR, std::string("Population::read_gametic_data() (Hapl ") + id + ")",
                  Msg::haplotype_definition_missing);
          return 0;
        }
      } else if (!def->read_data(ifs, profile)) {
        return 0;
      }
    } else if (has_data) {
      E.error(WARNING, std::string(kGametic) + ",  " + id + " : ", Msg::data_already_defined);
      // Repeated data is parsed into a scratch object, so the stored definition cannot be altered
      // by it. Identical data costs a warning; different data under the same identifier ends the
      // reading.
      HaploDef scratch;
      if (!scratch.read_data(ifs, profile)) return 0;
      if (scratch.data != def->data) {
        E.error(ERROR, kGametic, Msg::haplotype_already_defined);
        return 0;
      }
      if (!skip_comments(ifs)) return 0;
    }

    // The copies of a sample, and of a haplotype over all samples, must stay countable.
    const double total = static_cast<double>(static_cast<float>(def->total_count) + v);
    sample_copies += static_cast<double>(v);
    // Held as a double, where 2147483647 is exact. As a float it would round up to 2147483648, and
    // a total of that size would pass the test and then overflow the int.
    const double most = static_cast<double>(std::numeric_limits<int>::max());
    if (total > most || sample_copies > most) {
      E.error(ERROR, kGametic, Msg::haplotype_frequency_unreadable);
      return 0;
    }
    // The entry is listed and the shared total raised only after both limits hold, so a refused
    // count changes neither.
    haplo_list.emplace_back(def, static_cast<int>(v));
    def->total_count = static_cast<int>(total);
    ++entry_count;
  }
  E.error(ERROR, kGametic, Msg::haplotypic_data_unreadable);
  return 0;
}

// Each individual or group takes two lines: identifier, count and first chromosome on one, the
// second chromosome on the next. The counts are of individuals, and entry_count is set only when
// the closing brace is reached.
int Population::read_genotypic_data(std::istream& ifs) {
  int sum = 0;
  float rel_sum = 0.0f;
  int counter = 0;
  const bool relative = profile.Frequency == REL;
  const char separator = profile.LocusSeparator;

  while (!ifs.fail()) {
    int c;
    for (;;) {
      c = ifs.get();
      if (ifs.fail()) break;
      if (c == '#') {
        // The '#' goes back because skip_comments is left to read the comment from its start.
        ifs.putback('#');
        if (!skip_comments(ifs)) break;
        continue;
      }
      if (is_graph(c)) break;
    }
    if (ifs.fail()) {
      E.error(ERROR, kGenotypic, Msg::sample_closing_brace_missing);
      return 0;
    }
    if (c == '}') {
      // The declared size is compared as a number of individuals, before it is turned into gene
      // copies below.
      if (!relative && static_cast<float>(sum) != sample_size) {
        E.error(WARNING,
                std::string("Population::read_genotypic_data() (SampleSize=") +
                    whole_number(sample_size) + "; Sum. Freq.=" + std::to_string(sum) +
                    ")",
                Msg::genotype_sum_adjusts_sample_size);
      }
      if (relative && std::fabs(1.0f - rel_sum) > 0.001f)
        E.error(WARNING, format_rel_sum(kGenotypic, rel_sum), Msg::elements_sum_not_one);
      ifs.putback('}');
      // Two gene copies per individual: 20 individuals give a sample size of 40 and an inverse of
      // 0.025.
      sample_size = 2.0f * static_cast<float>(sum);
      if (sum != 0) inv_sample_size = 1.0f / (2.0f * static_cast<float>(sum));
      entry_count = counter;
      return 1;
    }
    ifs.putback(static_cast<char>(c));

    std::string id, token;
    if (!(ifs >> id >> token)) break;
    float v = 0.0f;
    if (sample_readers::parse_count(token, !relative, v) != COUNT_OK) {
      E.error(ERROR, kGenotypic, Msg::genotype_frequency_unreadable);
      return 0;
    }
    if (relative) {
      rel_sum += v;
      v = std::floor(sample_size * v + 0.5f);
    }
    // A genotype must stand for at least one individual, so a count of 0 is refused here. A
    // frequency can round down to it: 0.004 of 50 is 0.2, which becomes 0.
    if (!(v > 0.0f) || !std::isfinite(v)) {
      E.error(ERROR, kGenotypic, Msg::genotype_frequency_unreadable);
      return 0;
    }
    // The gene copies of a sample (two per individual) must stay countable.
    const double total = static_cast<double>(sum) + static_cast<double>(v);
    // The limit applies to the doubled total, so 1073741823 individuals are the most accepted; one
    // more would give 2147483648 copies.
    if (2.0 * total > static_cast<double>(std::numeric_limits<int>::max())) {
      E.error(ERROR, kGenotypic, Msg::genotype_frequency_unreadable);
      return 0;
    }
    sum = static_cast<int>(total);

    // Chromosome 1 starts on the count's line.
    for (;;) {
      c = ifs.get();
      if (ifs.fail() || c == '\n' || c == '#' || is_graph(c)) break;
    }
    if (ifs.fail() || c == '\n' || c == '#') {
      if (c == '#') ifs.ignore(kWholeLine, '\n');
      E.error(ERROR, kGenotypic, Msg::genotype_data_unreadable);
      return 0;
    }
    ifs.putback(static_cast<char>(c));

    std::string chrom1, chrom2;
    std::getline(ifs, chrom1);
    if (ifs.fail()) break;
    std::getline(ifs, chrom2);
    // The input may end within or before this line, so a failure that comes with end of file is
    // let through here.
    if (ifs.fail() && !ifs.eof()) break;
    // Only the fail bit is cleared. The end-of-file bit stays, so the next turn's read fails and
    // the absent closing brace is reported.
    ifs.clear(ifs.rdstate() & ~std::ios::failbit);
    rm_blanks_at_end(chrom1);
    rm_blanks_at_end(chrom2);
    // The second chromosome is usually indented under the first: its leading blanks are layout.
    const auto first_char = chrom2.find_first_not_of(" \t");
    // A line of blanks becomes empty here, since rm_blanks_at_end leaves one character standing.
    chrom2.erase(0, first_char == std::string::npos ? chrom2.size() : first_char);
    // The sample's closing brace is no chromosome.
    if ((!chrom1.empty() && chrom1.front() == '}') || (!chrom2.empty() && chrom2.front() == '}')) {
      E.error(ERROR, kGenotypic, Msg::genotype_data_unreadable);
      return 0;
    }
    // Both chromosomes must have as many loci: with a blank as separator, "1 2 3" over "1 2" is
    // refused.
    if (sample_readers::count_loci(chrom1, separator) != sample_readers::count_loci(chrom2, separator)) {
      E.error(ERROR, kGenotypic, Msg::phenotype_loci_differ);
      return 0;
    }

    auto pheno = std::make_unique<TPhenotype>();
    pheno->id = id;
    // In individuals, also when the input was relative, since v has been converted by then.
    pheno->count = v;
    pheno->rel_freq = 0.0f;
    pheno->prob = 0.0;
    pheno->raw[0] = std::move(chrom1);
    pheno->raw[1] = std::move(chrom2);
    // phen_db takes ownership. Nothing is added for a genotype that failed one of the checks
    // above.
    phen_db.phenotypes.push_back(std::move(pheno));
    ++counter;
  }
  E.error(ERROR, kGenotypic, Msg::genotypic_data_unreadable);
  return 0;
}

// Cuts a comment first and then the blanks and tabs before it, so "A1 B2  # note" becomes "A1 B2".
// The first character is kept even if it is a blank: three blanks shrink to one.
void Population::rm_blanks_at_end(std::string& text) {
  const auto hash = text.find('#');
  if (hash != std::string::npos) text.resize(hash);
  if (text.empty()) return;
  std::size_t end = text.size();
  while (end > 1 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  text.resize(end);
}

// Takes the first six characters and, for names longer than 8, up to three non-blank ones read
// backwards from the end, never reaching into the first six. "Population12" gives "Popula21n",
// while a name of 7 or 8 characters is just cut to six.
std::string Population::get_small_name() const {
  std::string s = name.substr(0, 6);
  if (name.size() > 8) {
    int appended = 0;
    for (std::size_t i = name.size(); i-- > 6 && appended < 3;) {
      if (name[i] != ' ') {
        s += name[i];
        ++appended;
      }
    }
  }
  return s;
}
