/*
 * Reads the samples of a project into an owning list and then applies each project-wide step to
 * them in turn. Read parses every sample into a plain Population and stores a copy of the class
 * that fits the data type; verify_data then trims entries without information and makes sure that
 * locus counts agree. The later steps mostly loop over the list and delegate to the populations.
 * The shared profile_ decides between the genotypic branch, which works on phenotypes, and the
 * gametic one, which works on haplotype entries.
 */
#include "engine/within/samples.h"

#include <cctype>
#include <fstream>
#include <iomanip>
#include <limits>
#include <string>
#include <unordered_set>

#include "engine/core/errors.h"
#include "engine/core/lexical.h"
#include "engine/core/settings.h"
#include "engine/data/haplodef.h"
#include "engine/within/popgenetics.h"
#include "engine/within/popul_dna.h"
#include "engine/within/popul_microsat.h"
#include "engine/within/popul_rflp.h"
#include "engine/within/popul_standard.h"
#include "platform/clock.h"

namespace {

const char* const kRead = "Samples::Read()";

using ProfileReader = int (ProfileSettings::*)(std::istream&);

// Maps a profile keyword to the member function that parses its value; null tells Read that the
// word is unknown. The comparison is exact, so keywords must arrive in lower case.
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

// Builds the subclass from a copy of source, so source can be a short-lived local. A data type
// without a case of its own becomes PopulStandard.
std::unique_ptr<Population> typed_population(int data_type, const Population& source) {
  switch (data_type) {
    case DNA: return std::make_unique<PopulDNA>(source);
    case RFLP: return std::make_unique<PopulRFLP>(source);
    case MICROSAT: return std::make_unique<PopulMicrosat>(source);
    default: return std::make_unique<PopulStandard>(source);
  }
}

// EOF is tested first and the cast keeps the argument in the range that std::isalnum accepts; a
// negative char would be undefined there.
bool is_alnum(int c) { return c != EOF && std::isalnum(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// The pointer stays owned by this object. It survives growth of the list, because the vector holds
// unique_ptrs, but not clean() or a new Read().
Population* Samples::find(const std::string& name) {
  for (auto& p : populations)
    if (p->name == name) return p.get();
  return nullptr;
}

// Empties the list first. After a failure the samples completed so far remain in populations, so
// the caller must go by the return value and not by size().
int Samples::Read(std::istream& ifs, ProfileSettings& project_profile, Haplo_DB& haplo_list) {
  clean();
  profile_ = project_profile;
  std::unordered_set<std::string> names;  // of the samples read so far

  for (int i = 0; i < profile_.NbSamples; ++i) {
    std::string keyword;
    if (!get_next_ident(ifs, keyword)) {
      E.error(ERROR, kRead, Msg::sample_name_invalid);
      return 0;
    }
    if (keyword != "samplename") {
      E.error(ERROR, kRead, Msg::samples_must_begin_with_sample_name);
      return 0;
    }
    std::string sample_name;
    if (!get_qstring(ifs, sample_name)) {
      E.error(ERROR, kRead, Msg::sample_name_invalid);
      return 0;
    }
    Population work;
    work.name = sample_name;
    work.sample_number = i;
    // This copy is taken before the sample's own keywords are read. Profile keywords below write
    // to profile_, so they reach the copies made for the samples that follow.
    work.profile = profile_;

    bool size_given = false;
    for (;;) {
      if (!get_next_ident(ifs, keyword)) {
        // The keyword list ends (end of input or the next subsection) before "SampleData".
        E.error(ERROR, kRead, Msg::invalid_keyword_in_samples);
        return 0;
      }
      if (keyword == "sampledata") break;
      if (keyword == "samplesize") {
        long n = 0;
        if (!(ifs >> n)) {
          E.error(ERROR, kRead, Msg::sample_size_invalid);
          return 0;
        }
        // A negative size is reported without ending the read, and size_given is not set. Zero
        // passes here, but is refused below when frequencies are relative.
        if (n < 0) {
          E.error(ERROR, kRead, Msg::sample_size_invalid);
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
      E.error(ERROR, kRead, Msg::invalid_keyword_in_samples);
      return 0;
    }

    // Relative frequencies are turned into counts through the sample size.
    if (work.profile.Frequency == REL && (!size_given || work.sample_size <= 0.0f)) {
      E.error(ERROR, kRead, Msg::sample_size_invalid);
      return 0;
    }

    // The maximum count means no limit, so everything through the opening brace is dropped and the
    // data reader starts right behind it.
    ifs.ignore(std::numeric_limits<std::streamsize>::max(), '{');
    const long start = platform::clock_ms();
    progress_stream() << "\t\tReading " << work.name << " ... " << std::endl;
    const int ok = work.profile.GenotypicData ? work.read_genotypic_data(ifs)
                                              : work.read_gametic_data(ifs, haplo_list);
    if (!ok) {
      E.error(ERROR, kRead, Msg::sample_data_unreadable);
      return 0;
    }
    progress_stream() << "\t\tdone ! (" << platform::clock_ms() - start << " ms)\n" << std::endl;

    int c = EOF;
    // Blanks and punctuation after the data are skipped. A letter or digit stops the search, since
    // it means that other text begins before the brace.
    for (;;) {
      c = ifs.get();
      if (ifs.fail() || c == '}' || is_alnum(c)) break;
    }
    // Only a report: the sample is still stored and the loop goes on.
    if (ifs.fail() || c != '}')
      E.error(ERROR, std::string("Samples::Read() (\"") + work.name + "\")", Msg::sample_closing_brace_missing);

    // The suffixes add up until the name is free. With "Pop" and "Pop0" taken, a third "Pop"
    // becomes "Pop0" at k = 0 and "Pop01" at k = 1. Every added suffix gives one warning, and the
    // loop stops after 100 tries.
    for (int k = 0; k < 100 && names.count(work.name) != 0; ++k) {
      work.name += std::to_string(k);
      E.error(WARNING, kRead, Msg::duplicate_sample_name_renamed);
    }
    names.insert(work.name);

    populations.push_back(typed_population(profile_.DataType, work));
  }
  return 1;
}

// Every sample gets the same raw pointer, so db must stay alive as long as the samples use it.
void Samples::init_all_pointers(TAlleleDB* db) {
  for (auto& p : populations) p->allele_db = db;
}

void Samples::make_all_blanks_first(char separator) {
  if (!populations.empty()) populations.front()->make_all_blanks(separator);
}

namespace {

// An allele is missing when its name is the one missing-data character.
bool is_missing(const TAllele* a, char missing) {
  return a != nullptr && a->name.size() == 1 && a->name[0] == missing;
}

// Looks at the first entry alone, which stands for the whole sample once verify_data has found its
// entries equal in length. An empty sample gives 0.
int entry_loci(const Population& p, bool genotypic) {
  if (genotypic) return p.phen_db.phenotypes.empty() ? 0 : p.phen_db.phenotypes.front()->nb_loci();
  return p.first_entry_loci();
}

int def_loci(const PHaploDef& e) { return e.hapl != nullptr ? static_cast<int>(e.hapl->alleles.size()) : 0; }

// Accounts for one removed entry: entry_count falls by 1 whatever its count was. Going from 20 to
// 16 sets the inverse to 0.0625; at 0 or below the inverse keeps its last value, which avoids a
// division by zero.
void lower_sample_size(Population& p, float by) {
  p.sample_size -= by;
  --p.entry_count;
  if (p.sample_size > 0.0f) p.inv_sample_size = 1.0f / p.sample_size;
}

}  // namespace

// Works through one sample at a time: equal locus counts first, then removal, then a test that
// something is left. A failure in a later sample leaves the earlier ones already trimmed.
int Samples::verify_data() {
  const bool genotypic = profile_.GenotypicData != 0;
  const char missing = profile_.MissingData;
  for (auto& pp : populations) {
    Population& p = *pp;
    if (genotypic) {
      auto& phens = p.phen_db.phenotypes;
      if (phens.empty()) {
        E.error(ERROR, "Samples::verify_data() ", Msg::population_without_data);
        return 0;
      }
      // Comparing neighbours is enough, because a chain of equal pairs makes all of them equal.
      for (std::size_t k = 1; k < phens.size(); ++k)
        if (phens[k]->nb_loci() != phens[k - 1]->nb_loci()) {
          E.error(ERROR, "Samples::verify_data()", Msg::phenotype_loci_differ);
          return 0;
        }
      // Phenotypes whose alleles are all missing on both chromosomes go.
      std::size_t kept = 0;
      for (std::size_t k = 0; k < phens.size(); ++k) {
        TPhenotype& ph = *phens[k];
        const int loci = ph.nb_loci();
        // A phenotype with no loci or no second chromosome is never taken as all missing, so it is
        // kept. A second chromosome shorter than the first is kept too, through the size test
        // below.
        bool all_missing = loci > 0 && ph.chrom2 != nullptr;
        for (int l = 0; all_missing && l < loci; ++l) {
          const auto i = static_cast<std::size_t>(l);
          all_missing = is_missing(ph.chrom1->alleles[i], missing) &&
                        i < ph.chrom2->alleles.size() && is_missing(ph.chrom2->alleles[i], missing);
        }
        if (all_missing) {
          // The count must be read before the reset, which destroys the object that ph refers to.
          const int c = static_cast<int>(ph.count);
          ph.delete_pheno();
          phens[k].reset();
          // Sample size counts gene copies here, two for each individual: a phenotype seen 3 times
          // lowers it by 6.
          lower_sample_size(p, 2.0f * static_cast<float>(c));
        } else {
          // Survivors move down over the gaps in their old order; kept never exceeds k, so no
          // unread entry is overwritten.
          if (kept != k) phens[kept] = std::move(phens[k]);
          ++kept;
        }
      }
      phens.resize(kept);
      p.phen_db.convert_freq_to_real();
    } else {
      auto& list = p.haplo_list;
      if (list.empty()) {
        E.error(ERROR, "Samples::verify_data()", Msg::population_without_data);
        return 0;
      }
      for (std::size_t k = 1; k < list.size(); ++k)
        if (def_loci(list[k]) != def_loci(list[k - 1])) {
          E.error(ERROR, "Samples::verify_data()", Msg::haplotype_loci_differ);
          return 0;
        }
      std::size_t kept = 0;
      for (std::size_t k = 0; k < list.size(); ++k) {
        PHaploDef& e = list[k];
        // Also guards the loop below: an entry without a definition has 0 loci, is not
        // dereferenced and is kept.
        bool all_missing = def_loci(e) > 0;
        if (all_missing)
          for (const TAllele* a : e.hapl->alleles)
            if (!is_missing(a, missing)) {
              all_missing = false;
              break;
            }
        if (all_missing) {
          // Must happen while the entry still points to its definition; the slot is overwritten or
          // cut off afterwards.
          e.hapl->total_count = 0;
          lower_sample_size(p, static_cast<float>(e.count));
        } else {
          if (kept != k) list[kept] = list[k];
          ++kept;
        }
      }
      list.resize(kept);
    }
    // A sample left without data has nothing to compare across samples.
    if (genotypic ? p.phen_db.phenotypes.empty() : p.haplo_list.empty()) {
      E.error(ERROR, genotypic ? "Samples::verify_data() " : "Samples::verify_data()", Msg::population_without_data);
      return 0;
    }
  }
  // Every sample's first entry must have as many loci as the first sample's.
  for (std::size_t j = 1; j < populations.size(); ++j)
    if (entry_loci(*populations[j], genotypic) != entry_loci(*populations[0], genotypic)) {
      E.error(ERROR, "Samples::verify_data()", Msg::sample_loci_differ);
      return 0;
    }
  return 1;
}

// Stops at the first empty sample, with the earlier ones already converted. After a successful
// verify_data no sample is empty.
void Samples::convert_dna_upper() {
  if (profile_.DataType != DNA) return;
  const bool genotypic = profile_.GenotypicData != 0;
  for (auto& pp : populations) {
    Population& p = *pp;
    if (genotypic) {
      if (p.phen_db.phenotypes.empty()) {
        E.error(ERROR, "Samples::convert_dna_upper()", Msg::population_without_data);
        return;
      }
      for (auto& ph : p.phen_db.phenotypes) {
        upper_case_letters(ph->raw[0]);
        upper_case_letters(ph->raw[1]);
      }
    } else {
      if (p.haplo_list.empty()) {
        E.error(ERROR, "Samples::convert_dna_upper()", Msg::population_without_data);
        return;
      }
      for (PHaploDef& e : p.haplo_list)
        if (e.hapl != nullptr) upper_case_letters(e.hapl->data);
    }
  }
}

// Both places need the change, since each sample carries its own copy of the profile.
void Samples::rm_separators(char) {
  for (auto& p : populations) p->profile.LocusSeparator = '\0';
  profile_.LocusSeparator = '\0';
}

void Samples::phen_to_gam(Haplo_DB* haplo_list, ProfileSettings* p, settings* s) {
  if (haplo_list == nullptr) return;
  // One index over the definitions is built here and handed to each sample, instead of a new one
  // per sample.
  DefinitionIndex index(*haplo_list);
  for (auto& pop : populations) pop->phen_to_gam(haplo_list, p, s, &index);
}

void Samples::build_all_vectors(const char& separator) {
  for (auto& p : populations) {
    p->build_allele_vectors(separator);
    // The redundancy check comes after the sample's allele vectors are built, and only when
    // GameticPhase is 0.
    if (profile_.GameticPhase == 0) p->phen_db.check_pheno_redundancy();
  }
}

void Samples::h_pop_db_to_gam(Haplo_DB& haplo_list) {
  for (auto& p : populations) p->h_pop_db_to_gam(&haplo_list, nullptr);
}

// Estimates the total work for the progress display. The totals are cleared first, the samples
// then receive the settings, and the tasks across samples are added last.
void Samples::evaluate_work(settings& s) {
  s.TotalWork = 0.0f;
  s.WorkDone = 0.0f;
  for (auto& p : populations) p->evaluate_work(&s);
  const int n = size();
  // Unordered pairs of samples: 4 samples give 6.
  const int pairs = n * (n - 1) / 2;
  float x = 0.0f;
  // Weights per task: 1000 AMOVA permutations with the individual level cost 1000 * 4 * 0.01 = 40,
  // and 1000 FST permutations over 6 pairs cost 60. The difference test over 6 pairs with 10000
  // steps costs 7 * 10000 * 0.002 = 140; from 20000 steps on the weight per step is halved.
  if (s.TaskNumber & 0x200)
    x += static_cast<float>(s.NumPermutationsAMOVA) * (s.IncludeIndividualLevel != 0 ? 4.0f : 3.0f) * 0.01f;
  if (s.TaskNumber & 0x400) x += static_cast<float>(s.NumPermutationsFST) * static_cast<float>(pairs) * 0.01f;
  if (s.TaskNumber & 0x2000)
    x += static_cast<float>(pairs + 1) * static_cast<float>(s.DiffTestSteps) *
         (s.DiffTestSteps < 20000 ? 0.002f : 0.001f);
  s.TotalWork += x;
}

std::ostream& operator<<(std::ostream& os, Samples& s) {
  os << "\n\t[[Samples]]\n\n";
  for (int i = 0; i < s.size(); ++i) {
    const Population& p = s[i];
    const bool genotypic = p.profile.GenotypicData != 0;
    // Genotypic samples are held as gene copies, so 40 copies are written as a size of 20
    // individuals.
    const float size = genotypic ? p.sample_size * 0.5f : p.sample_size;
    os << "\t\tSampleName=\"" << p.name << "\"" << std::endl
       << "\t\tSampleSize=" << static_cast<long>(size) << std::endl
       << "\t\tSampleData={" << std::endl;
    if (genotypic && !p.phen_db.phenotypes.empty()) {
      for (const auto& ph : p.phen_db.phenotypes) os << *ph;
    } else {
      for (const PHaploDef& e : p.haplo_list) {
        os << std::right << std::setfill(' ') << std::setw(16) << (e.hapl != nullptr ? e.hapl->id : "ERROR")
           << std::setw(10) << e.count << std::endl;
      }
    }
    os << "\t\t}" << std::endl;
  }
  os << std::endl << std::endl;
  return os;
}

int Samples::compute_stuff(settings& s) {
  // The temporary stream creates or empties the file and closes it at once, before the first
  // sample is tested.
  if (s.TaskNumber & 0x10) std::ofstream(s.LinkedLociFile, std::ios::out | std::ios::trunc);
  for (auto& p : populations) p->test_methods(s);
  if (!populations.empty()) populations.front()->clean_bnum();
  return 1;
}
