/*
 * Keeps a population's haplotypes with their frequencies or counts and does the bookkeeping around
 * estimating them: merging equal entries, drawing start values, testing convergence, gathering the
 * spread over replicates, shuffling and printing. Entries stay at fixed addresses while the list
 * grows, which THaploIndex relies on; removing entries leaves an index with dead pointers. The
 * freq field is a relative frequency to the disequilibrium code but a whole count to explode_base
 * and calc_hapl_lk_dis. Order matters: sums_hapl_frequencies runs for each replicate before
 * calc_sd, and permute keeps allele counts only when each entry stands for equally many copies, as
 * after explode_base.
 */
#include "engine/data/pop_haplo_db.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iomanip>
#include <unordered_map>

#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "engine/data/compact_alleles.h"
#include "engine/data/slot_pool.h"
#include "platform/format.h"

// ---------------------------------------------------------------- TPopHaplotype

void* TPopHaplotype::operator new(std::size_t size) { return pooled_new<TPopHaplotype>(size); }
void TPopHaplotype::operator delete(void* p, std::size_t size) noexcept { pooled_delete<TPopHaplotype>(p, size); }

int TPopHaplotype::operator==(const TPopHaplotype& other) const { return alleles == other.alleles; }

// The first locus with differing names decides. A null allele compares as an empty name, and lists
// that agree over their common length count as neither less nor greater.
int TPopHaplotype::operator<(const TPopHaplotype& other) const {
  const std::size_t n = std::min(alleles.size(), other.alleles.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& a = alleles[i] ? alleles[i]->name.str() : std::string();
    const std::string& b = other.alleles[i] ? other.alleles[i]->name.str() : std::string();
    if (a != b) return a < b ? 1 : 0;
  }
  return 0;
}

// Pads with null alleles up to the locus: putting an allele at locus 3 of a one-locus haplotype
// leaves loci 1 and 2 null. A negative locus is ignored.
void TPopHaplotype::PutAt(TAllele* a, const int& locus) {
  if (locus < 0) return;
  const auto pos = static_cast<std::size_t>(locus);
  while (alleles.size() <= pos) alleles.push_back(nullptr);
  alleles.set(pos, a);
}

// Indices out of range are skipped, not reported: with five loci, a selection of 3, 4, 0, 9 asks
// for three and yields loci 4 and 0. D and Dprime are zeroed because they belong to the full set
// of loci.
TPopHaplotype& TPopHaplotype::copy_restricted_hapl(const int* selection, const TPopHaplotype& from) {
  id = from.id;
  freq = from.freq;
  prev_freq = from.prev_freq;
  sd = from.sd;
  sum = from.sum;
  separator = from.separator;
  D = 0.0f;
  Dprime = 0.0f;
  // The loci in range, in the order given.
  const auto in_range = [&](int k) { return selection[k] >= 0 && selection[k] < from.nb_loci(); };
  std::size_t n = 0;
  if (selection != nullptr)
    for (int k = 1; k <= selection[0]; ++k) n += in_range(k) ? 1 : 0;
  // Shared by successive calls of next, each of which resumes after the last index taken. The
  // count n made above keeps the unguarded search inside the selection.
  int k = 1;
  const auto next = [&](std::size_t) {
    while (!in_range(k)) ++k;
    return from.alleles[static_cast<std::size_t>(selection[k++])];
  };
  if (this != &from) {
    alleles.assign_pointers(n, next);
  } else {
    // Restricting a haplotype in place reads the alleles being replaced, so the new list is built
    // aside first.
    CompactAlleles kept;
    kept.assign_pointers(n, next);
    alleles = std::move(kept);
  }
  return *this;
}

void TPopHaplotype::build_sampled_haplo(int number, TAllele* a, TAllele* b) {
  id = std::to_string(number);
  freq = prev_freq = 0.0f;
  sd = sum = 0.0;
  separator = ' ';
  D = Dprime = 0.0f;
  alleles = {a, b};
}

std::ostream& operator<<(std::ostream& os, const TPopHaplotype& h) {
  for (const TAllele* a : h.alleles) {
    if (a != nullptr) os << *a;
    if (h.separator != 0) os << h.separator;
  }
  return os;
}

// Different alleles can share a hash, so each candidate is compared in full. The alleles are read
// through the entry, which must therefore be alive and unchanged since it was added.
TPopHaplotype* THaploIndex::find(const CompactAlleles& alleles, std::size_t hash) const {
  const auto [first, last] = by_hash_.equal_range(hash);
  for (auto it = first; it != last; ++it)
    if (it->second->alleles == alleles) return it->second;
  return nullptr;
}

void THaploIndex::add(TPopHaplotype* e, std::size_t hash) { by_hash_.emplace(hash, e); }

// ---------------------------------------------------------------- TPopHaploDB

TPopHaploDB& TPopHaploDB::operator=(const TPopHaploDB& other) {
  // Without this test, self-assignment would clear the list before copying it.
  if (this == &other) return *this;
  haplotypes.clear();
  haplotypes.reserve(other.haplotypes.size());
  for (const auto& h : other.haplotypes) haplotypes.push_back(std::make_unique<TPopHaplotype>(*h));
  reference.reset();
  if (other.reference) reference = std::make_unique<TPopHaplotype>(*other.reference);
  mask = other.mask;
  return *this;
}

TPopHaplotype* TPopHaploDB::insert(const TPopHaplotype& h, const float& n) {
  for (auto& e : haplotypes) {
    if (*e == h) {
      e->freq += n;
      return e.get();
    }
  }
  haplotypes.push_back(std::make_unique<TPopHaplotype>(h));
  // The copy's own frequency is overwritten; only n counts.
  haplotypes.back()->freq = n;
  return haplotypes.back().get();
}

// The hash is computed once and serves both the lookup and the filing of a new entry.
TPopHaplotype* TPopHaploDB::insert(const TPopHaplotype& h, const float& n, THaploIndex& index) {
  const std::size_t hash = THaploIndex::KeyHash()(h.alleles);
  if (TPopHaplotype* e = index.find(h.alleles, hash)) {
    e->freq += n;
    return e;
  }
  haplotypes.push_back(std::make_unique<TPopHaplotype>(h));
  TPopHaplotype* e = haplotypes.back().get();
  e->freq = n;
  index.add(e, hash);
  return e;
}

void TPopHaploDB::build_index(THaploIndex& index) const {
  index.clear();
  index.reserve(haplotypes.size());
  // Keeps the first of equal entries.
  for (const auto& e : haplotypes) {
    const std::size_t hash = THaploIndex::KeyHash()(e->alleles);
    if (index.find(e->alleles, hash) == nullptr) index.add(e.get(), hash);
  }
}

// An entry exactly at min stays. Indexes built before this call must be rebuilt, since they may
// point at deleted entries.
void TPopHaploDB::cleanDB(const float& min) {
  std::erase_if(haplotypes, [&](const std::unique_ptr<TPopHaplotype>& h) { return h->freq < min; });
}

// Weights are 1 + k * u for a random u, or exactly 1 when em_start is set, then scaled to sum to
// 1. With k = 3 and u = 0.5 the weight is 2.5; beside a fixed weight of 1 this gives 0.714 and
// 0.286.
void TPopHaploDB::assign_rand_init_freq(const int& k) {
  long seed = 1;
  double total = 0.0;
  for (auto& h : haplotypes) {
    float w = 1.0f;
    if (h->em_start == 0) w = static_cast<float>(1.0 + k * ran3(&seed));
    h->freq = w;
    h->prev_freq = 0.0f;
    total += w;
  }
  for (auto& h : haplotypes) h->freq = static_cast<float>(h->freq / total);
}

// Sums the absolute changes since the last call and stores the current values for the next one.
// Call it once per EM round: a second call without an update sees no change and reports
// convergence for any positive eps.
int TPopHaploDB::convergence(const float& eps) {
  double s = 0.0;
  for (auto& h : haplotypes) {
    s += std::fabs(static_cast<double>(h->freq) - h->prev_freq);
    h->prev_freq = h->freq;
  }
  return s < eps ? 1 : 0;
}

// Walks the cumulative frequencies: with 0.2, 0.5, 0.3 and u = 0.6, the sums 0.2 and 0.7 pick the
// second entry. The result is null when u is not below the total, which float rounding can leave
// slightly under 1.
TPopHaplotype* TPopHaploDB::select_haplotype(const float& u) const {
  float c = 0.0f;
  for (const auto& h : haplotypes) {
    c += h->freq;
    if (c > u) return h.get();
  }
  return nullptr;
}

void TPopHaploDB::build_reference_haplotype(TAlleleDB* db, const char& missing) {
  if (db == nullptr) return;
  const int n_loci = db->nb_loci();
  int polymorphic = 0;
  for (int j = 0; j < n_loci; ++j)
    if (db->nb_alleles(j) >= 2) ++polymorphic;
  if (polymorphic == 0) return;
  reference = std::make_unique<TPopHaplotype>();
  reference->separator = haplotypes.empty() ? ' ' : haplotypes.front()->separator;
  mask.assign(static_cast<std::size_t>(n_loci), 0);
  const std::string missing_text(1, missing);
  for (int j = 0; j < n_loci; ++j) {
    TAllele* a = (*db)(j, 0);
    if (db->nb_alleles(j) >= 2) {
      mask[static_cast<std::size_t>(j)] = 1;
      // The reference should show a real allele, so the missing-data symbol in first place gives
      // way to the second allele.
      if (a != nullptr && a->name == missing_text) a = (*db)(j, 1);
    }
    reference->alleles.push_back(a);
  }
}

// Drops the loci with fewer than two alleles: mask 1, 0, 1 turns A, B, C into A, C. The mask is
// indexed by original locus, so entries must still hold all their loci on entry.
void TPopHaploDB::compact(TAlleleDB* db, const char& missing) {
  build_reference_haplotype(db, missing);
  if (haplotypes.empty() || mask.empty()) return;
  for (auto& h : haplotypes) {
    CompactAlleles kept;
    kept.reserve(h->alleles.size());
    for (std::size_t j = 0; j < h->alleles.size(); ++j)
      if (j >= mask.size() || mask[j] != 0) kept.push_back(h->alleles[j]);
    h->alleles = std::move(kept);
  }
}

// Leaves prev_freq alone, as convergence compares the next round with it.
void TPopHaploDB::reset_freq() {
  for (auto& h : haplotypes) h->freq = 0.0f;
}

// D is the frequency minus the product of its allele frequencies over all loci, while the bound
// for Dprime uses the first two loci only. The frequencies are expected to sum to 1.
int TPopHaploDB::update_lk_equil() {
  // Per locus, the summed frequency of each allele over the data base.
  std::vector<std::unordered_map<const TAllele*, double>> allele_freq;
  for (const auto& h : haplotypes) {
    if (allele_freq.size() < h->alleles.size()) allele_freq.resize(h->alleles.size());
    for (std::size_t j = 0; j < h->alleles.size(); ++j) allele_freq[j][h->alleles[j]] += h->freq;
  }
  for (auto& r : haplotypes) {
    double P = 1.0;
    double pA = 1.0, pB = 1.0;
    for (std::size_t j = 0; j < r->alleles.size(); ++j) {
      const double p = allele_freq[j][r->alleles[j]];
      P *= p;
      if (j == 0) pA = p;
      if (j == 1) pB = p;
    }
    r->D = static_cast<float>(r->freq - P);
    // The bound depends on the sign of D. With pA = pB = 0.5 and frequency 0.4, D is 0.15, the
    // bound 0.25 and Dprime 0.6; a bound near 0, as for a fixed allele, gives Dprime 0.
    double dmax;
    if (r->D > 0)
      dmax = std::min(pA * (1.0 - pB), (1.0 - pA) * pB);
    else
      dmax = std::min(pA * pB, (1.0 - pA) * (1.0 - pB));
    r->Dprime = std::fabs(dmax) > 1e-6 ? static_cast<float>(r->D / dmax) : 0.0f;
  }
  return 1;
}

// Until calc_sd runs, sd holds the sum of squares. A haplotype absent from the replicate adds
// nothing, which equals a frequency of 0 there.
void TPopHaploDB::sums_hapl_frequencies(const TPopHaploDB& replicate, float x) {
  THaploIndex index;
  replicate.build_index(index);
  for (auto& r : haplotypes) {
    const TPopHaplotype* e = index.find(r->alleles);
    if (e == nullptr || !(r->freq > x)) continue;
    const float q = e->freq;
    r->sum += q;
    r->sd += q * q;
  }
}

// Turns the sums over n replicates into a sample standard deviation: 0.2 and 0.4 give sum 0.6 and
// squares 0.2, so the variance is 0.02. It must run once per set of sums, because it overwrites
// the squares.
void TPopHaploDB::calc_sd(const int& n) {
  if (n < 2) return;
  for (auto& h : haplotypes) {
    double v = 0.0;
    if (h->freq > 0) v = (h->sd - h->sum * h->sum / n) / (n - 1);
    // Rounding can push the variance of nearly equal values below 0, so that case becomes 0.
    h->sd = v > 0 ? std::sqrt(v) : 0.0;
  }
}

double TPopHaploDB::total_frequency() const {
  double s = 0.0;
  for (const auto& h : haplotypes) s += h->freq;
  return s;
}

void TPopHaploDB::print(std::ostream& out, unsigned char compacted, float min) {
  fmt::use_general_for_fixed_scientific(out);
  update_lk_equil();
  std::vector<TPopHaplotype*> sorted;
  sorted.reserve(haplotypes.size());
  // Sorting pointers leaves the order of the data base itself unchanged.
  for (auto& h : haplotypes) sorted.push_back(h.get());
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TPopHaplotype* a, const TPopHaplotype* b) { return (*a < *b) != 0; });

  const auto row_flags = std::ios::fixed | std::ios::showpoint | std::ios::right;
  out << "\n------------------------------------------\n"
      << "Maximum-likelihood haplotype frequencies :\n"
      << "------------------------------------------\n\n"
      << "Total number of possible haplotypes      :";
  out.setf(row_flags);
  out << std::setw(15) << size() << "\n"
      << "Minimum frequency to reach for output    :";
  out.setf(std::ios::scientific);
  out.precision(3);
  out << std::setw(15) << min << "\n" << std::endl;

  out << std::setw(5) << "#" << std::setw(12) << "Haplotype" << std::setw(10) << "Freq."
      << std::setw(10) << "s.d." << std::endl;
  int printed = 0;
  double listed = 0.0;
  const bool use_mask = compacted != 0 && !mask.empty() && reference;
  for (TPopHaplotype* h : sorted) {
    if (!(h->freq > min)) continue;
    ++printed;
    listed += h->freq;
    out.setf(row_flags);
    out << std::setw(5) << printed << std::setw(12) << h->id;
    out.precision(5);
    out << std::setw(10) << h->freq << std::setw(compacted ? 10 : 12) << h->sd << "\t\t";
    if (!use_mask) {
      out << *h << "\n";
      continue;
    }
    // Counts through the compacted alleles, while j runs over the original loci; dropped loci are
    // filled from the reference. Mask 1, 0, 1 with alleles A, C and reference A, B, D prints A, B,
    // C.
    std::size_t next = 0;
    for (std::size_t j = 0; j < mask.size(); ++j) {
      const TAllele* a = nullptr;
      if (mask[j] != 0) {
        if (next < h->alleles.size()) a = h->alleles[next];
        ++next;
      } else if (j < reference->alleles.size()) {
        a = reference->alleles[j];
      }
      if (a != nullptr) out << a->name;
      if (h->separator != 0) out << h->separator;
    }
    out << std::endl;
  }
  out << std::endl;
  out << "Sum of all " << size() << " haplotype frequencies : " << total_frequency() << "\n"
      << std::endl;
  out << "Sum of " << printed << " listed frequencies : " << listed << "\n" << std::endl;
}

int TPopHaploDB::flush_haplotypes() {
  haplotypes.clear();
  return 0;
}

// All loci share one placeholder allele owned by this data base, so the reference is valid only as
// long as it lives. A null or negative count gives no loci.
void TPopHaploDB::init_ref_hapl(const int* n) {
  reference = std::make_unique<TPopHaplotype>();
  if (!placeholder_allele_) placeholder_allele_ = std::make_unique<TAllele>("loro", 0.0f);
  const int count = n != nullptr && *n > 0 ? *n : 0;
  reference->alleles.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) reference->alleles.push_back(placeholder_allele_.get());
}

void TPopHaploDB::check_redundancy() {
  THaploIndex first;
  std::vector<std::unique_ptr<TPopHaplotype>> kept;
  kept.reserve(haplotypes.size());
  for (auto& h : haplotypes) {
    const std::size_t hash = THaploIndex::KeyHash()(h->alleles);
    if (TPopHaplotype* e = first.find(h->alleles, hash)) {
      e->freq += h->freq;
      continue;
    }
    // Moving the owning pointer into kept does not move the haplotype, so the indexed address
    // stays good.
    first.add(h.get(), hash);
    kept.push_back(std::move(h));
  }
  haplotypes = std::move(kept);
}

// Splits an entry of count 3 into three entries of 1. Adding 0.1 before truncation absorbs float
// error below a whole number; a count off by more than 0.0001 draws a warning but is still split.
void TPopHaploDB::explode_base() {
  const std::size_t n = haplotypes.size();
  // The bound is fixed beforehand so that appended copies are not visited.
  for (std::size_t i = 0; i < n; ++i) {
    TPopHaplotype& h = *haplotypes[i];
    const int c = static_cast<int>(h.freq + 0.1f);
    if (std::fabs(c - h.freq) > 0.0001f) E.error(WARNING, "TPopHaploDB::explode_base()", Msg::frequencies_not_absolute);
    if (c < 2) continue;
    h.freq = 1.0f;
    const TPopHaplotype copy = h;
    for (int k = 1; k < c; ++k) haplotypes.push_back(std::make_unique<TPopHaplotype>(copy));
  }
}

// Shuffles each locus independently among the entries, which breaks the association between loci
// but keeps the alleles present at each one.
void TPopHaploDB::permute(int* L) {
  if (L == nullptr) return;
  long seed = 1;
  const int n = size();
  for (int l = 0; l < *L; ++l) {
    for (int i = 0; i < n; ++i) {
      // Each entry swaps with itself or a later one: for n = 5 and i = 2 the partner is 2, 3 or 4.
      const int r = i + index_from_deviate(ran3(&seed), n - i);
      if (r >= n) {
        E.error(ERROR, "TPopHaploDB::permute_alleles()", Msg::allele_index_out_of_range);
        return;
      }
      TPopHaplotype& a = *haplotypes[static_cast<std::size_t>(i)];
      TPopHaplotype& b = *haplotypes[static_cast<std::size_t>(r)];
      if (static_cast<std::size_t>(l) < a.alleles.size() && static_cast<std::size_t>(l) < b.alleles.size())
        a.alleles.swap_at(static_cast<std::size_t>(l), b.alleles);
    }
  }
}

// Sums the log factorials of the counts: 2 and 3 give ln 2 + ln 6, about 2.48. Fractions are cut
// off, so freq must hold counts.
double TPopHaploDB::calc_hapl_lk_dis() const {
  double s = 0.0;
  for (const auto& h : haplotypes) s += factln(static_cast<int>(h->freq));
  return s;
}

std::ostream& operator<<(std::ostream& os, const TPopHaploDB& db) {
  for (const auto& h : db.haplotypes) os << *h << "  " << h->freq << std::endl;
  return os;
}
