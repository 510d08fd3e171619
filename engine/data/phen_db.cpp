/*
 * Holds a sample as an owned list of phenotypes, pairs of haplotypes with a count, and runs
 * sample-wide estimation and test steps over it. build_all_genotypes sets the genotypes up from a
 * haplotype database; update_genotypes, update_hapl_freq and calc_ln_likelihood then work on them
 * through small per-phenotype functions. The list has two forms: check_pheno_redundancy folds
 * equal phenotypes into one entry with the summed count, and explode_base spreads them out again
 * to entries of count 1. The form matters, because hw_chi_stat needs the merged one while
 * permute_alleles ignores counts.
 */
#include "engine/data/phen_db.h"

#include <cmath>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "engine/data/allele_db.h"

// Draws two haplotypes per phenotype from a generator seeded with 1, so the same db and n give the
// same list. A failed draw uses up its two deviates without advancing i. Failures add up over the
// whole run, and the 101st ends it with fewer than n phenotypes.
TPhenDB::TPhenDB(const int& n, const TPopHaploDB& db) {
  long seed = 1;
  int failures = 0;
  int i = 0;
  while (i < n) {
    const float u1 = static_cast<float>(ran3(&seed));
    TPopHaplotype* a = db.select_haplotype(u1);
    const float u2 = static_cast<float>(ran3(&seed));
    TPopHaplotype* b = db.select_haplotype(u2);
    if (a != nullptr && b != nullptr) {
      phenotypes.push_back(std::make_unique<TPhenotype>(a, b, i));
      ++i;
      continue;
    }
    E.error(ERROR, "TPhenDB::create_random_list()", Msg::specified_allele_not_found);
    if (++failures > 100) return;
  }
}

// Deep copy. The self test is needed because clear() would otherwise destroy the source before it
// is read.
TPhenDB& TPhenDB::operator=(const TPhenDB& other) {
  if (this == &other) return *this;
  phenotypes.clear();
  phenotypes.reserve(other.phenotypes.size());
  for (const auto& p : other.phenotypes) phenotypes.push_back(std::make_unique<TPhenotype>(*p));
  lnL = other.lnL;
  return *this;
}

// The list owns the copy. The returned pointer survives later growth, since the vector moves only
// the unique_ptrs, but not removal of the entry.
TPhenotype* TPhenDB::append(const TPhenotype& p) {
  phenotypes.push_back(std::make_unique<TPhenotype>(p));
  return phenotypes.back().get();
}

void TPhenDB::remove(int i) {
  if (i < 0 || i >= size()) return;
  phenotypes.erase(phenotypes.begin() + i);
}

// The index is built once and shared by all phenotypes.
int TPhenDB::build_all_genotypes(TPopHaploDB& db, TAlleleDB* alleles, const unsigned char& recessive) {
  THaploIndex index;
  db.build_index(index);
  for (auto& p : phenotypes) p->build_genotypes(db, alleles, recessive, index);
  return 1;
}

void update_genot_proba(TPhenotype& p, void*) { p.update_gen_prob(); }

void update_hapl_freq_in_genot(TPhenotype& p, void*) { p.update_hapl_freq_in_genotypes(); }

void set_phen_rel_freq(TPhenotype& p, void* T) {
  // One individual is a sample too: any positive total gives relative frequencies.
  const double t = *static_cast<double*>(T);
  if (t > 0.0) p.rel_freq = static_cast<float>(p.count / t);
}

void calc_phen_ln_lhood(TPhenotype& p, void* L) {
  double& l = *static_cast<double*>(L);
  if (l == kZeroLikelihood) return;
  if (p.prob > 0.0)
    l += p.count * std::log(p.prob);
  else
    l = kZeroLikelihood;
}

void TPhenDB::update_genotypes() {
  for (auto& p : phenotypes) update_genot_proba(*p, nullptr);
}

void TPhenDB::update_hapl_freq(TPopHaploDB& db) {
  db.reset_freq();
  for (auto& p : phenotypes) update_hapl_freq_in_genot(*p, nullptr);
}

// lnL is written only for a usable sum; after a zero-probability phenotype it keeps its former
// value, so callers must look at the returned one.
double TPhenDB::calc_ln_likelihood() {
  double L = 0.0;
  for (auto& p : phenotypes) calc_phen_ln_lhood(*p, &L);
  if (L > kZeroLikelihood) {
    lnL = static_cast<float>(L);
    return L;
  }
  E.error(WARNING, "TPhenDB::calc_ln_likelihood()", Msg::zero_probability_phenotype);
  return kZeroLikelihood;
}

void TPhenDB::convert_freq_to_real() {
  double T = 0.0;
  for (const auto& p : phenotypes) T += p->count;
  for (auto& p : phenotypes) set_phen_rel_freq(*p, &T);
}

// Leaves lnL alone. The negated test also turns a NaN probability into kZeroLikelihood.
double TPhenDB::link_equil_ln_likelihood() const {
  double S = 0.0;
  for (const auto& p : phenotypes) {
    const double q = p->link_equil_pheno_prob();
    if (!(q > 0.0)) return kZeroLikelihood;
    S += std::log(q) * p->count;
  }
  return S;
}

namespace {

// Hash of the unordered allele pair of every locus: alike for equal phenotypes when all
// phenotypes have both chromosomes of one common length.
std::size_t pheno_hash(const TPhenotype& p) {
  const std::size_t n = p.chrom1->alleles.size();
  std::size_t h = 2 * n;
  for (std::size_t i = 0; i < n; ++i) {
    const void* a = p.chrom1->alleles[i];
    const void* b = p.chrom2->alleles[i];
    // Puts the pair in a fixed order so that A/B and B/A hash alike; std::less is used because
    // plain < on unrelated pointers has no guaranteed order.
    if (std::less<const void*>()(b, a)) std::swap(a, b);
    mix_pointer_hash(h, a);
    mix_pointer_hash(h, b);
  }
  return h;
}

}  // namespace

// Folds equal phenotypes into the earliest one, adding up count and rel_freq: three equal entries
// with counts 1, 1 and 2 leave one of 4. Survivors keep their order.
void TPhenDB::check_pheno_redundancy() {
  for (auto& p : phenotypes) p->merged = 0;
  // pheno_hash indexes both chromosomes by the length of the first, so hashing is used only when
  // all are present and equally long. Otherwise every pair is compared.
  bool uniform = !phenotypes.empty();
  for (const auto& p : phenotypes)
    if (!p->chrom1 || !p->chrom2 || p->chrom1->nb_loci() != p->chrom2->nb_loci() ||
        p->chrom1->nb_loci() != phenotypes.front()->chrom1->nb_loci())
      uniform = false;
  if (uniform) {
    // The first phenotype of each kind, filed under its hash.
    std::unordered_multimap<std::size_t, TPhenotype*> first;
    first.reserve(phenotypes.size());
    for (auto& p : phenotypes) {
      const std::size_t h = pheno_hash(*p);
      TPhenotype* kept = nullptr;
      // An equal hash is only a candidate; operator== decides.
      for (auto [it, last] = first.equal_range(h); it != last && kept == nullptr; ++it)
        if (*it->second == *p) kept = it->second;
      if (kept == nullptr) {
        first.emplace(h, p.get());
        continue;
      }
      kept->count += p->count;
      kept->rel_freq += p->rel_freq;
      p->merged = 1;
    }
  } else {
    for (std::size_t i = 0; i < phenotypes.size(); ++i) {
      TPhenotype& a = *phenotypes[i];
      if (a.merged) continue;
      for (std::size_t j = i + 1; j < phenotypes.size(); ++j) {
        TPhenotype& b = *phenotypes[j];
        if (b.merged || !(a == b)) continue;
        a.count += b.count;
        a.rel_freq += b.rel_freq;
        b.merged = 1;
      }
    }
  }
  // Removal waits until here so that the indexes and raw pointers used above stay valid.
  std::erase_if(phenotypes, [](const std::unique_ptr<TPhenotype>& p) { return p->merged != 0; });
}

// The sum is cut to an integer after each addition, so fractions do not accumulate: counts 1.5 and
// 1.5 give 2.
int TPhenDB::nb_individuals() const {
  int s = 0;
  for (const auto& p : phenotypes) s = static_cast<int>(s + p->count);
  return s;
}

TPhenDB& TPhenDB::create_temp_PhenDB(const int* selection, const TPhenDB& from) {
  // Clearing the list would destroy the source, so a copy serves as the source when both are the
  // same object.
  if (this == &from) {
    const TPhenDB copy(from);
    return create_temp_PhenDB(selection, copy);
  }
  phenotypes.clear();
  phenotypes.reserve(from.phenotypes.size());
  for (const auto& p : from.phenotypes) {
    auto q = std::make_unique<TPhenotype>();
    q->copy_restricted_pheno(selection, *p);
    phenotypes.push_back(std::move(q));
  }
  lnL = from.lnL;
  return *this;
}

void TPhenDB::explode_base() {
  // The size is taken before the list grows, so appended copies are not expanded again.
  const std::size_t n = phenotypes.size();
  int total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    TPhenotype& p = *phenotypes[i];
    // The small addend keeps a count such as 2.99995 from being cut to 2. With c = 3 and rel_freq
    // 0.3, three entries of count 1 and rel_freq 0.1 result.
    const int c = static_cast<int>(p.count + 0.0001f);
    if (c > 1) p.rel_freq /= static_cast<float>(c);
    p.count = 1.0f;
    for (int k = 1; k < c; ++k) phenotypes.push_back(std::make_unique<TPhenotype>(*phenotypes[i]));
    if (c > 0) total += c;
  }
  if (size() != total) E.error(ERROR, "TPhenDB::explode_base()", Msg::phenotype_count_changed_by_expansion);
}

// Shuffles the alleles of the first locus among all chromosomes and leaves other loci in place,
// which breaks the association between loci but keeps the allele counts. An entry gives two
// alleles whatever its count, so the list should be exploded first.
void TPhenDB::permute_alleles(const int* selection, long& seed) {
  if (selection == nullptr) return;
  if (selection[0] != 1 && selection[0] != 2)
    E.error(ERROR, "TPhenDB::permute_alleles()", Msg::invalid_selected_loci_count);
  if (selection[0] < 1) return;
  std::vector<TAllele*> pool;
  pool.reserve(2 * phenotypes.size());
  for (const auto& p : phenotypes) {
    if (p->chrom1 && !p->chrom1->alleles.empty()) pool.push_back(p->chrom1->alleles[0]);
    if (p->chrom2 && !p->chrom2->alleles.empty()) pool.push_back(p->chrom2->alleles[0]);
  }
  if (pool.size() != 2 * phenotypes.size())
    E.error(WARNING, "TPhenDB::permute_alleles", Msg::invalid_selected_loci_count);
  const int m = static_cast<int>(pool.size());
  // Fisher-Yates shuffle: position i swaps with one from i to m - 1. With m = 4 and i = 1, offsets
  // 0 to 2 give r from 1 to 3. Only the pool changes here, so the early return leaves the
  // phenotypes untouched.
  for (int i = 0; i < m; ++i) {
    const int r = i + index_from_deviate(ran3(&seed), m - i);
    if (r >= m) {
      E.error(ERROR, "TPhenDB::permute_alleles()", Msg::allele_index_out_of_range);
      return;
    }
    std::swap(pool[static_cast<std::size_t>(i)], pool[static_cast<std::size_t>(r)]);
  }
  // Writes back under the same conditions and in the same order as the gathering loop, so k must
  // end at m.
  std::size_t k = 0;
  for (auto& p : phenotypes) {
    if (p->chrom1 && !p->chrom1->alleles.empty() && k < pool.size()) p->chrom1->alleles.set(0, pool[k++]);
    if (p->chrom2 && !p->chrom2->alleles.empty() && k < pool.size()) p->chrom2->alleles.set(0, pool[k++]);
  }
  if (static_cast<int>(k) != m) E.error(ERROR, "TPhenDB::permute_alleles()", Msg::allele_count_changed_by_permutation);
}

// (k1 - 1)(k2 - 1) over the distinct alleles of the first two loci: 3 and 4 alleles give 6. The
// result is 1 if a phenotype lacks two loci, and also for an empty list, as (-1)(-1).
int TPhenDB::get_num_of_deg_freed() const {
  std::unordered_set<const TAllele*> first, second;
  for (const auto& p : phenotypes) {
    if (!p->chrom1 || !p->chrom2 || p->chrom1->nb_loci() < 2 || p->chrom2->nb_loci() < 2) return 1;
    first.insert(p->chrom1->alleles[0]);
    first.insert(p->chrom2->alleles[0]);
    second.insert(p->chrom1->alleles[1]);
    second.insert(p->chrom2->alleles[1]);
  }
  const int k1 = static_cast<int>(first.size());
  const int k2 = static_cast<int>(second.size());
  return (k1 - 1) * (k2 - 1);
}

void TPhenDB::resample(const int& n, TPopHaploDB& db1, TPopHaploDB& db2, long& seed, TAlleleDB* alleles) {
  phenotypes.clear();
  const int m1 = db1.size();
  const int m2 = db2.size();
  // Cumulative frequencies with a leading 0: 0.2, 0.3, 0.5 become 0, 0.2, 0.5, 1.
  std::vector<float> c1(static_cast<std::size_t>(m1) + 1, 0.0f), c2(static_cast<std::size_t>(m2) + 1, 0.0f);
  for (int k = 0; k < m1; ++k) c1[static_cast<std::size_t>(k) + 1] = c1[static_cast<std::size_t>(k)] + db1[k].freq;
  for (int k = 0; k < m2; ++k) c2[static_cast<std::size_t>(k) + 1] = c2[static_cast<std::size_t>(k)] + db2[k].freq;
  // An empty database sums to 0 and stops here too, before db[0] is read below. The phenotype list
  // is then left empty.
  for (const auto* c : {&c1, &c2}) {
    if (std::fabs(c->back() - 1.0f) > 0.001f) {
      *_ZOS_ << "     TPhenDB::resample:  summ of freqs is not 1" << std::endl;
      return;
    }
  }
  const auto recessive_of = [&](TPopHaploDB& db) -> TAllele* {
    if (db[0].alleles.empty() || db[0].alleles.front() == nullptr || alleles == nullptr) return nullptr;
    return (*alleles)(db[0].alleles.front()->locus, 0);
  };
  TAllele* rec1 = recessive_of(db1);
  TAllele* rec2 = recessive_of(db2);
  phenotypes.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
  for (int i = 0; i < n; ++i) {
    auto p = std::make_unique<TPhenotype>();
    p->id = "UNKNOWN";
    p->build_resam_pheno(n, 2 * i, c1.data(), m1, c2.data(), m2, db1, db2, seed, alleles, rec1, rec2);
    phenotypes.push_back(std::move(p));
  }
}

void TPhenDB::resample(const int&, TPopHaploDB&, long&, TAlleleDB*) { phenotypes.clear(); }

// Likelihood-ratio statistic for Hardy-Weinberg proportions at one locus. Equal phenotypes must be
// merged beforehand, because x ln x is taken per entry: two entries of 1 add 0, one of 2 adds
// 1.386. Returns -1000 when a phenotype does not have exactly one locus.
double TPhenDB::hw_chi_stat(TAlleleDB* alleles, int locus, char missing, int& df) const {
  df = 0;
  const std::string missing_text(1, missing);
  const auto is_missing = [&](const TAllele* a) { return a == nullptr || a->name == missing_text; };
  for (const auto& p : phenotypes)
    if (!p->chrom1 || !p->chrom2 || p->chrom1->nb_loci() != 1 || p->chrom2->nb_loci() != 1) {
      E.error(ERROR, "TPhenDB::hw_chi_stat()", Msg::invalid_selected_loci_count);
      return -1000.0;
    }
  const auto xlnx = [](double x) { return x > 0.0 ? x * std::log(x) : 0.0; };
  double N = 0.0, H = 0.0, G1 = 0.0;
  std::unordered_map<const TAllele*, double> copies;
  for (const auto& p : phenotypes) {
    const TAllele* a = p->chrom1->alleles[0];
    const TAllele* b = p->chrom2->alleles[0];
    // One missing allele drops the whole phenotype, so N and the allele copies cover the same
    // individuals.
    if (is_missing(a) || is_missing(b)) continue;
    N += p->count;
    if (!(*p->chrom1 == *p->chrom2)) H += p->count;
    G1 += xlnx(p->count);
    copies[a] += p->count;
    copies[b] += p->count;
  }
  G1 -= xlnx(N);
  const double M = 2.0 * N;
  double G2 = 0.0;
  int k = 0;
  const int n_alleles = alleles != nullptr ? alleles->nb_alleles(locus) : 0;
  for (int i = 0; i < n_alleles; ++i) {
    auto it = copies.find((*alleles)(locus, i));
    if (it == copies.end() || !(it->second > 0.0)) continue;
    G2 += xlnx(it->second);
    ++k;
  }
  // With fewer than two alleles seen there is nothing to test: the statistic and df are both 0.
  if (k < 2) return 0.0;
  // G1 is the log-likelihood with free genotype frequencies, G2 the one under Hardy-Weinberg,
  // where each heterozygote adds ln 2. Counts AA 1, AB 2, BB 1 give -4.159 for both, hence a
  // statistic of 0.
  G2 += H * std::log(2.0) - xlnx(M);
  df = k * (k - 1) / 2;
  return 2.0 * (G1 - G2);
}

// Log of the multinomial coefficient, ln(s!) minus the sum of ln(count!): counts 2 and 1 give
// ln(6/2) = 1.099.
double TPhenDB::calc_ln_multinom() const {
  double t = 0.0;
  int s = 0;
  for (const auto& p : phenotypes) {
    t -= factln(static_cast<int>(p->count));
    s = static_cast<int>(s + p->count);
  }
  return t + factln(s);
}

std::ostream& operator<<(std::ostream& os, const TPhenDB& db) {
  for (const auto& p : db.phenotypes) os << *p << std::endl;
  return os;
}
