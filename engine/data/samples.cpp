/*
 * Parses the sample sections of a project into an owned list of typed populations and passes later
 * calculation steps on to them. Read() gathers each sample in a plain Population, whose own
 * readers take the data between the braces, then builds from it the class that fits the data type.
 * A failure that returns 0 leaves the samples finished before it in the list.
 */
#include "engine/data/samples.h"

#include <cctype>
#include <fstream>
#include <limits>
#include <string>

#include "engine/core/errors.h"
#include "engine/core/haplodef.h"
#include "engine/core/lexical.h"
#include "engine/core/settings.h"
#include "engine/data/popgenetics.h"
#include "engine/data/popul_dna.h"
#include "engine/data/popul_microsat.h"
#include "engine/data/popul_rflp.h"
#include "engine/data/popul_standard.h"
#include "platform/clock.h"

namespace {

const char* const kRead = "Samples::Read()";

using ProfileReader = int (ProfileSettings::*)(std::istream&);

// Looks the keyword up by exact comparison with lower-case words, so it must arrive in lower case.
// Null tells Read() that the word is no profile keyword, which ends the reading there.
ProfileReader profile_reader(const std::string& keyword) {
  struct Entry {
    const char* word;
    ProfileReader reader;
  };
  static const Entry table[] = {
      {"nbloci", &ProfileSettings::read_NbLoci},
      {"genotypicdata", &ProfileSettings::read_GenotypicData},
      {"datatype", &ProfileSettings::read_DataType},
      {"locusseparator", &ProfileSettings::read_LocusSeparator},
      {"locilabels", &ProfileSettings::read_LociLabels},
      {"usedhapllist", &ProfileSettings::read_UsedHaplList},
      {"missingdata", &ProfileSettings::read_MissingData},
      {"locuslisting", &ProfileSettings::read_LocusListing},
      {"individuallevel", &ProfileSettings::read_IndividualLevel},
      {"interleave", &ProfileSettings::read_Interleave},
      {"frequency", &ProfileSettings::read_Frequency},
      {"gameticphase", &ProfileSettings::read_GameticPhase},
  };
  for (const auto& e : table)
    if (keyword == e.word) return e.reader;
  return nullptr;
}

// Every data type without a case of its own becomes a PopulStandard, so a new specialised class
// needs a case here.
std::unique_ptr<Population> typed_population(int data_type, const Population& source) {
  switch (data_type) {
    case DNA: return std::make_unique<PopulDNA>(source);
    case RFLP: return std::make_unique<PopulRFLP>(source);
    case MICROSAT: return std::make_unique<PopulMicrosat>(source);
    default: return std::make_unique<PopulStandard>(source);
  }
}

// EOF is ruled out first, as the cast would turn it into an ordinary character. The cast itself is
// needed because std::isalnum is undefined for negative values other than EOF.
bool is_alnum(int c) { return c != EOF && std::isalnum(static_cast<unsigned char>(c)) != 0; }

}  // namespace

Population* Samples::find(const std::string& name) {
  for (auto& p : populations)
    if (p->name == name) return p.get();
  return nullptr;
}

int Samples::Read(std::istream& ifs, ProfileSettings& project_profile, Haplo_DB& haplo_list) {
  clean();
  // The profile readers called below write to this copy, not to the caller's profile.
  profile_ = project_profile;

  for (int i = 0; i < profile_.NbSamples; ++i) {
    std::string keyword;
    if (!get_next_ident(ifs, keyword)) {
      E.error(ERROR, kRead, 62);
      return 0;
    }
    if (keyword != "samplename") {
      E.error(ERROR, kRead, 61);
      return 0;
    }
    std::string sample_name;
    if (!get_qstring(ifs, sample_name)) {
      E.error(ERROR, kRead, 62);
      return 0;
    }
    Population work;
    work.name = sample_name;
    work.sample_number = i;
    work.profile = profile_;

    bool size_given = false;
    for (;;) {
      if (!get_next_ident(ifs, keyword)) {
        // The keyword list ends (end of input or the next subsection) before "SampleData".
        E.error(ERROR, kRead, 67);
        return 0;
      }
      if (keyword == "sampledata") break;
      if (keyword == "samplesize") {
        long n = 0;
        if (!(ifs >> n)) {
          E.error(ERROR, kRead, 66);
          return 0;
        }
        // A negative size is reported without ending the reading. size_given stays as it was, so
        // if no valid size follows, relative frequencies are refused after the loop.
        if (n < 0) {
          E.error(ERROR, kRead, 66);
          continue;
        }
        work.sample_size = static_cast<float>(n);
        size_given = true;
        continue;
      }
      if (const ProfileReader reader = profile_reader(keyword)) {
        if (!(profile_.*reader)(ifs)) return 0;
        continue;
      }
      E.error(ERROR, kRead, 67);
      return 0;
    }

    // Relative frequencies are turned into counts through the sample size.
    if (work.profile.Frequency == REL && (!size_given || work.sample_size <= 0.0f)) {
      E.error(ERROR, kRead, 66);
      return 0;
    }

    // Skips everything up to and including the opening brace, so the data readers start on the
    // first character inside the block.
    ifs.ignore(std::numeric_limits<std::streamsize>::max(), '{');
    const long start = platform::clock_ms();
    progress_stream() << "\t\tReading " << work.name << " ... " << std::endl;
    const int ok = work.profile.GenotypicData ? work.read_genotypic_data(ifs)
                                              : work.read_gametic_data(ifs, haplo_list);
    if (!ok) {
      E.error(ERROR, kRead, 63);
      return 0;
    }
    progress_stream() << "\t\tdone ! (" << platform::clock_ms() - start << " ms)\n" << std::endl;

    // Looks for the closing brace past blanks and punctuation. A letter or digit stops the search,
    // since it means data is left over; running on could take a later sample's brace for this one.
    // Either way the sample is still added.
    int c = EOF;
    for (;;) {
      c = ifs.get();
      if (ifs.fail() || c == '}' || is_alnum(c)) break;
    }
    if (ifs.fail() || c != '}')
      E.error(ERROR, std::string("Samples::Read() (\"") + work.name + "\")", 64);

    // Each round appends its number to the name already extended: with "A" and "A0" taken, a
    // second "A" becomes "A0", then "A01". Every change gives a warning, and the attempts end
    // after 100.
    for (int k = 0; k < 100 && find(work.name) != nullptr; ++k) {
      work.name += std::to_string(k);
      E.error(WARNING, kRead, 65);
    }

    populations.push_back(typed_population(profile_.DataType, work));
  }
  return 1;
}

void Samples::init_all_pointers(TAlleleDB* db) {
  for (auto& p : populations) p->allele_db = db;
}

void Samples::make_all_blanks_first(char separator) {
  if (!populations.empty()) populations.front()->make_all_blanks(separator);
}

int Samples::compute_stuff(settings& s) {
  // The temporary stream creates or empties the file and closes it at once, before any population
  // runs its methods.
  if (s.TaskNumber & 0x10) std::ofstream(s.LinkedLociFile, std::ios::out | std::ios::trunc);
  for (auto& p : populations) p->test_methods(s);
  if (!populations.empty()) populations.front()->clean_bnum();
  return 1;
}
