/*
 * Covers the life cycle of a sample: reset, release of its lists, assignment, and the entry of the
 * recessive allele at its loci. Construction and assignment both pass through initialize(), which
 * ends in clean(), so copied data always lands in an emptied object. The haplotype lists hold
 * pointers to definitions owned elsewhere, so clearing or copying them leaves the definitions
 * alone.
 */
#include "engine/data/population.h"

#include "engine/core/errors.h"
#include "engine/data/allele_db.h"
#include "engine/data/haplodef.h"

std::ostream& progress_stream() {
  // A stream without a buffer starts in a failed state, so output to it is ignored and callers
  // need no null test. _ZOS_ is looked at on each call, so setting it later takes effect.
  static std::ostream null_stream(nullptr);
  return _ZOS_ != nullptr ? *_ZOS_ : null_stream;
}

Population::Population() { initialize(); }

Population::Population(const Population& other) : Population() { *this = other; }

Population::~Population() { clean(); }

void Population::test_methods(settings&) {}

int Population::clean_bnum() { return 1; }

void Population::initialize() {
  name.clear();
  sample_number = -1;
  sample_size = 0.0f;
  entry_count = 0;
  nb_existing_haplo = 0;
  perm_length = 0;
  allele_db = nullptr;
  link_df = 0;
  link_failures = 0;
  converted = 0;
  clean();
}

// clear() alone would keep the capacity; shrink_to_fit() asks for the memory back, which matters
// with many samples.
void Population::DeletePermutationVectors() {
  perm_counts.clear();
  perm_counts.shrink_to_fit();
  existing_haplo.clear();
  existing_haplo.shrink_to_fit();
  existing_counts.clear();
  existing_counts.shrink_to_fit();
  perm_vectors = false;
  nb_existing_haplo = 0;
}

void Population::clean() {
  DeletePermutationVectors();
  phen_db.destroy();
  haplo_list.clear();
  indiv_haplo_list.clear();
  hapl_db.haplotypes.clear();
  hapl_db.mask.clear();
  hapl_db.reference.reset();
  polymorphic_loci.clear();
  polymorphic_loci.shrink_to_fit();
}

int Population::first_entry_loci() const {
  if (haplo_list.empty() || haplo_list.front().hapl == nullptr) return 0;
  return static_cast<int>(haplo_list.front().hapl->alleles.size());
}

Population& Population::operator=(const Population& other) {
  if (&other == this) return *this;
  // The reset must precede the copies, since it empties the lists filled below. It also leaves
  // allele_db null and converted 0, and neither is copied here.
  initialize();
  name = other.name;
  sample_number = other.sample_number;
  entry_count = other.entry_count;
  sample_size = other.sample_size;
  inv_sample_size = other.inv_sample_size;
  recessive_em = other.recessive_em;
  ssd_wp = other.ssd_wp;
  ssd_wp_per_gene = other.ssd_wp_per_gene;
  hapl_db = other.hapl_db;
  phen_db = other.phen_db;
  profile = other.profile;
  link_df = other.link_df;
  link_failures = other.link_failures;
  haplo_list = other.haplo_list;
  if (!other.haplo_list.empty() && !other.polymorphic_loci.empty()) {
    // The flags cover the loci of the first haplotype; a shorter source array is copied whole.
    const std::size_t n = static_cast<std::size_t>(other.first_entry_loci());
    const std::size_t len = n < other.polymorphic_loci.size() ? n : other.polymorphic_loci.size();
    polymorphic_loci.assign(other.polymorphic_loci.begin(),
                            other.polymorphic_loci.begin() + static_cast<std::ptrdiff_t>(len));
  }
  return *this;
}

void Population::make_all_blanks(const char& separator) {
  if (allele_db == nullptr) return;
  if (allele_db->blank_allele_inserted) return;
  allele_db->blank_allele_inserted = 1;
  if (phen_db.phenotypes.empty()) return;

  const std::string& line = phen_db.phenotypes.front()->text(0);
  const std::string& recessive = profile.RecessiveAllele;
  if (separator != 0) {
    int k = 0;
    std::size_t start = 0;
    while (start <= line.size()) {
      // Empty texts do not count as loci: with "/" as separator, "A//B/" gives loci 0 and 1.
      std::size_t end = line.find(separator, start);
      if (end == std::string::npos) end = line.size();
      if (end > start) {
        // The recessive allele must get index 0 at its locus; a nonzero index means that another
        // allele was entered first. The frequency 0 gives it no weight.
        if (allele_db->InsertAllPos(k, recessive, 0.0f) != 0)
          E.error(ERROR, "Population::make_all_blanks()", Msg::recessive_allele_misplaced);
        ++k;
      }
      start = end + 1;
    }
  } else {
    // Without a separator every character is a locus, and the first misplaced allele ends the
    // loop.
    for (int k = 0; k < static_cast<int>(line.size()); ++k) {
      if (allele_db->InsertAllPos(k, recessive, 0.0f) != 0) {
        E.error(ERROR, "Population::make_all_blanks()", Msg::recessive_allele_misplaced);
        break;
      }
    }
  }
}
