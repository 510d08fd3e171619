/*
 * Expands a phenotype, two allele lists of unknown phase, into the haplotype pairs that could
 * produce it, and computes with their probabilities. build_genotypes sorts the loci into classes,
 * counts the combinations, then inserts the haplotypes of each combination into the shared
 * TPopHaploDB and keeps the distinct pairs. update_gen_prob turns haplotype frequencies into
 * genotype probabilities; update_hapl_freq_in_genotypes spends the result, so it has to come
 * second. Resampling and restriction to picked loci refill a phenotype from other data and drop
 * what belonged to its former state.
 */
#include "engine/data/genotype.h"

#include <cmath>
#include <functional>
#include <iomanip>
#include <limits>
#include <unordered_set>
#include <utility>

#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "engine/data/allele_db.h"

std::ostream& operator<<(std::ostream& os, const TGenotype& g) {
  os << g.prob << "\t";
  if (g.h1 != nullptr) os << *g.h1;
  os << "\n" << "\t";
  if (g.h2 != nullptr) os << *g.h2;
  return os << std::endl;
}

// The phenotype owns copies of c1 and c2, so later changes to the arguments do not reach it; a
// null argument leaves that chromosome unset.
TPhenotype::TPhenotype(TPopHaplotype* c1, TPopHaplotype* c2, const int& number)
    : id(std::to_string(number)), count(1.0f) {
  if (c1 != nullptr) chrom1 = std::make_unique<TPopHaplotype>(*c1);
  if (c2 != nullptr) chrom2 = std::make_unique<TPopHaplotype>(*c2);
}

TPhenotype& TPhenotype::operator=(const TPhenotype& other) {
  if (this == &other) return *this;
  id = other.id;
  count = other.count;
  rel_freq = other.rel_freq;
  prob = other.prob;
  n_genotypes = other.n_genotypes;
  n_hetero = other.n_hetero;
  raw[0] = other.raw[0];
  raw[1] = other.raw[1];
  shared_text[0] = other.shared_text[0];
  shared_text[1] = other.shared_text[1];
  merged = other.merged;
  chrom1.reset();
  chrom2.reset();
  if (other.chrom1) chrom1 = std::make_unique<TPopHaplotype>(*other.chrom1);
  if (other.chrom2) chrom2 = std::make_unique<TPopHaplotype>(*other.chrom2);
  genotypes = other.genotypes;
  return *this;
}

TPhenotype::~TPhenotype() { delete_pheno(); }

// The chromosome objects stay in place with empty allele lists; only their contents, the texts and
// the genotypes go.
void TPhenotype::delete_pheno() {
  if (chrom1) chrom1->alleles.clear();
  if (chrom2) chrom2->alleles.clear();
  id.clear();
  raw[0].clear();
  raw[1].clear();
  shared_text[0] = shared_text[1] = nullptr;
  genotypes.clear();
}

// Replaces the phenotype's own text by a pointer to an equal string held elsewhere, to save
// memory. Only the address is kept, so *t must outlive its use here. A text that differs is
// refused, which leaves text(i) reading the same before and after.
void TPhenotype::share_text(int i, const std::string* t) {
  if (t == nullptr || (i != 0 && i != 1) || shared_text[i] == t || *t != text(i)) return;
  shared_text[i] = t;
  // Swapping with an empty string gives up the buffer as well, which clear() need not do.
  std::string().swap(raw[i]);
}

// Alleles are compared locus by locus as unordered pairs, since phase is unknown: (a, b) equals
// (b, a). Without a first chromosome only the counts are compared.
int TPhenotype::operator==(const TPhenotype& other) const {
  if (!chrom1) return count == other.count ? 1 : 0;
  if (!other.chrom1) return 0;
  const auto allele_at = [](const std::unique_ptr<TPopHaplotype>& c, std::size_t i) -> TAllele* {
    return c && i < c->alleles.size() ? c->alleles[i] : nullptr;
  };
  for (std::size_t i = 0; i < chrom1->alleles.size(); ++i) {
    if (i >= other.chrom1->alleles.size()) return 0;
    TAllele* a1 = chrom1->alleles[i];
    TAllele* a2 = allele_at(chrom2, i);
    TAllele* b1 = other.chrom1->alleles[i];
    TAllele* b2 = allele_at(other.chrom2, i);
    if (!((a1 == b1 && a2 == b2) || (a2 == b1 && a1 == b2))) return 0;
  }
  return 1;
}

int TPhenotype::count_hetero_loci() {
  int n = 0;
  if (chrom1) {
    for (std::size_t i = 0; i < chrom1->alleles.size(); ++i) {
      // A missing second chromosome reads as null, so each non-null allele of the first then
      // counts as heterozygous.
      TAllele* b = chrom2 && i < chrom2->alleles.size() ? chrom2->alleles[i] : nullptr;
      if (chrom1->alleles[i] != b) ++n;
    }
  }
  n_hetero = n;
  return n;
}

// Adds 1 to a binary number stored lowest digit first: 1 1 0 becomes 0 0 1. When all n digits are
// 1 the carry goes to bits[n], so the array needs n + 1 entries.
void TPhenotype::binary_inc(int* bits, const int& n) {
  int i = 0;
  while (i < n && bits[i] != 0) {
    bits[i] = 0;
    ++i;
  }
  bits[i] = 1;
}

void TPhenotype::set_pseudo_hapl(TPopHaplotype h, const int& i) {
  if (i != 0 && i != 1) return;
  (i == 0 ? chrom1 : chrom2) = std::make_unique<TPopHaplotype>(std::move(h));
}

namespace {

// Stands for any count too large for 64 bits; once reached, further multiplication by a nonzero
// factor keeps it.
constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

std::uint64_t mul_sat(std::uint64_t a, std::uint64_t b) {
  // Tested by division beforehand, because an unsigned product would wrap to a small number and
  // pass the limit in build_genotypes.
  if (a != 0 && b > kSaturated / a) return kSaturated;
  return a * b;
}

std::uint64_t pow_sat(std::uint64_t base, int e) {
  std::uint64_t r = 1;
  for (int i = 0; i < e && r != kSaturated; ++i) r = mul_sat(r, base);
  return r;
}

// The loci of a phenotype as build_genotypes sees them.
struct LocusClasses {
  std::vector<int> het;     // heterozygous loci
  std::vector<int> hidden;  // homozygous loci that may hide the recessive allele
  std::vector<int> active;  // het and hidden, in locus order
  bool recessive_branch = false;
};

// Entry 0 of a locus is taken as its recessive allele.
TAllele* recessive_allele_of(TAlleleDB* alleles, const TAllele* a) {
  return alleles != nullptr && a != nullptr ? (*alleles)(a->locus, 0) : nullptr;
}

// Both chromosomes must exist with the same number of loci; the callers test this first.
LocusClasses classify(const TPhenotype& p, TAlleleDB* alleles, unsigned char recessive) {
  LocusClasses c;
  const int L = p.nb_loci();
  for (int i = 0; i < L; ++i) {
    TAllele* a = p.chrom1->alleles[static_cast<std::size_t>(i)];
    TAllele* b = p.chrom2->alleles[static_cast<std::size_t>(i)];
    if (a != b) c.het.push_back(i);
  }
  // With every locus heterozygous no homozygote is left to hide a recessive allele, so the plain
  // expansion is enough.
  c.recessive_branch = recessive != 0 && static_cast<int>(c.het.size()) != L;
  if (!c.recessive_branch) return c;
  for (int i = 0; i < L; ++i) {
    TAllele* a = p.chrom1->alleles[static_cast<std::size_t>(i)];
    TAllele* b = p.chrom2->alleles[static_cast<std::size_t>(i)];
    if (a != b) {
      // A locus already homozygous for the recessive allele hides nothing and stays out of both
      // lists.
      c.active.push_back(i);
    } else if (TAllele* r = recessive_allele_of(alleles, a); r != nullptr && r != a) {
      c.hidden.push_back(i);
      c.active.push_back(i);
    }
  }
  return c;
}

std::uint64_t combinations_of(const LocusClasses& c) {
  const int h = static_cast<int>(c.het.size());
  // The first heterozygous locus stays fixed, because swapping all of them gives the same pair in
  // the other order: 3 loci give 4 combinations, and 0 or 1 locus gives 1.
  if (!c.recessive_branch) return h <= 1 ? 1 : pow_sat(2, h - 1);
  // Each subset S of the hidden loci carries the recessive allele; its placements on the two
  // chromosomes relative to the first of them give 2^(|S|-1) more: sum = (3^H + 1) / 2.
  const std::uint64_t three = pow_sat(3, static_cast<int>(c.hidden.size()));
  // A power of 3 is odd, so half of it rounded down plus 1 equals (3^H + 1) / 2. Two hidden loci
  // give 9 / 2 + 1 = 5: one for no carrier, one for each single carrier, two for both.
  const std::uint64_t per_het = three == kSaturated ? kSaturated : three / 2 + 1;
  return mul_sat(pow_sat(2, h), per_het);
}

// Depends on the order of the two pointers, so keys have to come from unordered_key, which puts
// the lower address first.
struct PairHash {
  std::size_t operator()(const std::pair<const void*, const void*>& p) const noexcept {
    const std::size_t a = std::hash<const void*>()(p.first);
    return a ^ (std::hash<const void*>()(p.second) + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};

std::pair<const void*, const void*> unordered_key(const TPopHaplotype* a, const TPopHaplotype* b) {
  return a < b ? std::make_pair<const void*, const void*>(a, b)
               : std::make_pair<const void*, const void*>(b, a);
}

}  // namespace

std::uint64_t TPhenotype::phase_combinations(TAlleleDB* alleles, const unsigned char& recessive) const {
  if (!chrom1 || !chrom2 || chrom1->nb_loci() != chrom2->nb_loci()) return 0;
  return combinations_of(classify(*this, alleles, recessive));
}

void TPhenotype::build_genotypes(TPopHaploDB& db, TAlleleDB* alleles, const unsigned char& recessive) {
  THaploIndex index;
  db.build_index(index);
  build_genotypes(db, alleles, recessive, index);
}

// index must describe the current content of db; passing the same one through a series of
// phenotypes saves rebuilding it for each. Genotypes already listed are kept, and n_genotypes
// counts those added by this call.
void TPhenotype::build_genotypes(TPopHaploDB& db, TAlleleDB* alleles, const unsigned char& recessive,
                                 THaploIndex& index) {
  if (!chrom1 || !chrom2 || chrom1->nb_loci() != chrom2->nb_loci()) return;
  count_hetero_loci();
  const LocusClasses c = classify(*this, alleles, recessive);
  const std::uint64_t total = combinations_of(c);
  // Checked before anything is inserted, so a refused phenotype leaves db and the genotype list as
  // they were.
  if (total > max_phase_combinations) {
    E.error(ERROR, "TPhenotype::build_genotypes()", Msg::too_many_heterozygous_loci);
    return;
  }
  n_genotypes = 0;

  TPopHaplotype A = *chrom1, B = *chrom2;
  std::unordered_set<std::pair<const void*, const void*>, PairHash> present;
  present.reserve(genotypes.size() + static_cast<std::size_t>(total));
  // Seeded with the pairs already listed, so that a second call does not add them again.
  for (const TGenotype& g : genotypes) present.insert(unordered_key(g.h1, g.h2));

  const int L = nb_loci();
  // The loci whose bit changes nothing repeat every combination; their repeats only add to
  // the need counts, so they are folded into the count of each insertion.
  const int idle = c.recessive_branch ? L - static_cast<int>(c.active.size()) : 0;
  // With 5 loci of which 3 are active, each combination stands for 2^2 = 4 repeats. 2^127 is the
  // largest power of two a float holds, hence the cap from 128 on.
  const float weight = idle >= 128 ? std::numeric_limits<float>::max() : std::ldexp(1.0f, idle);

  const auto add = [&]() {
    TPopHaplotype* pB = db.insert(B, weight, index);
    TPopHaplotype* pA = db.insert(A, weight, index);
    // Different combinations can end in the same pair; each still adds its weight in db, but the
    // pair is listed once.
    if (present.insert(unordered_key(pA, pB)).second) {
      genotypes.emplace_back(pA, pB);
      ++n_genotypes;
    }
  };
  // Every combination starts from the observed alleles, since the swaps and recessive alleles of
  // the previous one are still in A and B.
  const auto reset = [&]() {
    A.alleles = chrom1->alleles;
    B.alleles = chrom2->alleles;
    A.em_start = 0;
    B.em_start = 0;
  };
  const auto swap_at = [&](int locus) {
    A.alleles.swap_at(static_cast<std::size_t>(locus), B.alleles);
  };

  if (!c.recessive_branch) {
    const int h = static_cast<int>(c.het.size());
    for (std::uint64_t j = 0; j < total; ++j) {
      reset();
      // Bit k - 1 of j decides on heterozygous locus k. With loci 2, 5 and 7, j = 2 swaps only
      // locus 7; locus 2 is never swapped. Without a heterozygous locus the loop body is skipped
      // and the observed pair is added once.
      for (int k = 1; k < h; ++k)
        if ((j >> (k - 1)) & 1u) swap_at(c.het[static_cast<std::size_t>(k)]);
      add();
    }
    return;
  }

  const int n_active = static_cast<int>(c.active.size());
  std::vector<char> is_hidden(static_cast<std::size_t>(L), 0);
  for (int i : c.hidden) is_hidden[static_cast<std::size_t>(i)] = 1;
  std::vector<int> carriers;  // hidden loci carrying the recessive allele in this combination
  carriers.reserve(c.hidden.size());
  // (3^H + 1) / 2 is at least 2^H, so total is no smaller than this power and the limit above
  // bounds it too.
  const std::uint64_t n_bits = std::uint64_t{1} << n_active;
  for (std::uint64_t j = 0; j < n_bits; ++j) {
    // A set bit means a swap at a heterozygous locus and a recessive allele at a hidden one. The
    // carriers are gathered first because their number decides how many placements follow.
    carriers.clear();
    for (int b = 0; b < n_active; ++b)
      if (((j >> b) & 1u) && is_hidden[static_cast<std::size_t>(c.active[static_cast<std::size_t>(b)])])
        carriers.push_back(c.active[static_cast<std::size_t>(b)]);
    // Three carriers give 4 placements: the first is fixed and each of the other two has a choice
    // of chromosome.
    const std::uint64_t placements =
        carriers.size() <= 1 ? 1 : std::uint64_t{1} << (carriers.size() - 1);
    for (std::uint64_t t = 0; t < placements; ++t) {
      reset();
      for (int b = 0; b < n_active; ++b) {
        if (!((j >> b) & 1u)) continue;
        const int locus = c.active[static_cast<std::size_t>(b)];
        if (!is_hidden[static_cast<std::size_t>(locus)]) swap_at(locus);
      }
      for (std::size_t q = 0; q < carriers.size(); ++q) {
        const auto pos = static_cast<std::size_t>(carriers[q]);
        // A hidden locus is homozygous and is not swapped, so A and B hold the same allele here
        // and either would lead to the right locus.
        TAllele* r = recessive_allele_of(alleles, A.alleles[pos]);
        // The first carrier holds the recessive allele on the second chromosome; the others
        // on either, so that every relative placement is met once.
        if (q > 0 && ((t >> (q - 1)) & 1u)) {
          A.alleles.set(pos, r);
          A.em_start = 1;
        } else {
          B.alleles.set(pos, r);
          B.em_start = 1;
        }
      }
      add();
    }
  }
}

TPhenotype& TPhenotype::copy_restricted_pheno(const int* selection, const TPhenotype& from) {
  // The chromosomes are replaced before from is read, so a phenotype restricted onto itself works
  // from a copy.
  if (this == &from) {
    const TPhenotype copy(from);
    return copy_restricted_pheno(selection, copy);
  }
  chrom1 = std::make_unique<TPopHaplotype>();
  chrom2 = std::make_unique<TPopHaplotype>();
  id = from.id;
  count = from.count;
  rel_freq = from.rel_freq;
  prob = from.prob;
  n_hetero = from.n_hetero;
  n_genotypes = 0;
  if (from.chrom1) chrom1->copy_restricted_hapl(selection, *from.chrom1);
  if (from.chrom2) chrom2->copy_restricted_hapl(selection, *from.chrom2);
  raw[0] = from.raw[0];
  raw[1] = from.raw[1];
  shared_text[0] = from.shared_text[0];
  shared_text[1] = from.shared_text[1];
  merged = 0;
  // The old genotypes point to haplotypes over the full set of loci and do not fit the restricted
  // ones; build_genotypes has to be run again.
  genotypes.clear();
  return *this;
}

void TPhenotype::update_gen_prob() {
  double P = 0.0;
  for (TGenotype& g : genotypes) phen_prob(g, &P);
  prob = P;
  // With a sum of 0 the division is skipped and the genotypes keep their former rel_prob.
  if (prob != 0.0)
    for (TGenotype& g : genotypes) update_rel_freq(g, &P);
}

// Only adds to the haplotype frequencies and clears nothing. Since phen_prob reads the same freq
// fields, all phenotypes should have had their probabilities updated before the first of them adds
// here.
void TPhenotype::update_hapl_freq_in_genotypes() {
  for (TGenotype& g : genotypes) update_hapl_freq(g, &rel_freq);
}

// Multiplies the allele frequencies over the loci as if these were independent, doubling for a
// heterozygote. A homozygote at frequency 0.5 and a heterozygote at 0.2 and 0.3 give 0.25 * 0.12 =
// 0.03. The result is 1 when a chromosome is missing.
double TPhenotype::link_equil_pheno_prob() const {
  double r = 1.0;
  if (!chrom1 || !chrom2) return r;
  const std::size_t L = std::min(chrom1->alleles.size(), chrom2->alleles.size());
  for (std::size_t i = 0; i < L; ++i) {
    const TAllele* a = chrom1->alleles[i];
    const TAllele* b = chrom2->alleles[i];
    if (a != nullptr && b != nullptr && a->selected)
      r = r * a->frequency * b->frequency;
    else
      E.error(WARNING, "TPhenotype::link_equil_pheno_prob()", Msg::computation_on_non_selected_alleles);
    if (a != b) r *= 2.0;
  }
  return r;
}

namespace {

// Allele at locus 0 of the haplotype k with c[k] < u <= c[k + 1]; outside every interval the
// nearest end of the table is taken.
TAllele* draw_allele(float u, const float* c, int m, TPopHaploDB& db) {
  // c needs m + 1 entries, as c[m] closes the last interval. With c = 0, 0.2, 0.7, 1 and m = 3, u
  // = 0.5 falls between c[1] and c[2] and draws haplotype 1.
  if (m <= 0) return nullptr;
  // Stays the choice when u lies above c[m], where the search finds no interval.
  int k = m - 1;
  if (u <= c[1]) {
    k = 0;
  } else {
    for (int i = 1; i < m; ++i)
      if (c[i] < u && u <= c[i + 1]) {
        k = i;
        break;
      }
  }
  const TPopHaplotype& h = db[k];
  return h.alleles.empty() ? nullptr : h.alleles.front();
}

}  // namespace

// Draws a two-locus phenotype at random: each chromosome gets one allele from the first table and
// one from the second, independently, so the loci are not associated.
void TPhenotype::build_resam_pheno(const int& n, int number, const float* c1, int m1, const float* c2,
                                   int m2, TPopHaploDB& db1, TPopHaploDB& db2, long& seed,
                                   TAlleleDB*, TAllele* rec1, TAllele* rec2) {
  chrom1 = std::make_unique<TPopHaplotype>();
  chrom2 = std::make_unique<TPopHaplotype>();
  id = std::to_string(number);
  count = 1.0f;
  rel_freq = n != 0 ? 1.0f / static_cast<float>(n) : 0.0f;
  prob = 0.0;
  n_genotypes = 0;
  n_hetero = 2;
  // The four draws are separate statements in a fixed order, because each advances seed; another
  // order would give other samples from the same seed.
  TAllele* a1 = draw_allele(static_cast<float>(ran3(&seed)), c1, m1, db1);
  TAllele* b1 = draw_allele(static_cast<float>(ran3(&seed)), c2, m2, db2);
  TAllele* a2 = draw_allele(static_cast<float>(ran3(&seed)), c1, m1, db1);
  TAllele* b2 = draw_allele(static_cast<float>(ran3(&seed)), c2, m2, db2);
  // A recessive allele is masked by the other allele of its locus, so rec1 with x is recorded as x
  // with x. Two recessive alleles remain as drawn.
  if (a1 == rec1) a1 = a2;
  if (a2 == rec1) a2 = a1;
  if (b1 == rec2) b1 = b2;
  if (b2 == rec2) b2 = b1;
  chrom1->build_sampled_haplo(number, a1, b1);
  chrom2->build_sampled_haplo(number + 1, a2, b2);
  raw[0].clear();
  raw[1].clear();
  shared_text[0] = shared_text[1] = nullptr;
}

int TPhenotype::kill_gen_list() {
  genotypes.clear();
  return 0;
}

// Only moves the stream over the data of one phenotype; nothing read is stored in the object.
int TPhenotype::read_data(std::istream& in, DataTypeCode type, char separator) {
  switch (type) {
    case DNA: {
      std::string word;
      in >> word;
      if (word.empty()) E.error(ERROR, "TPhenotype::read_data()", Msg::sample_data_unreadable);
      return 1;
    }
    case RFLP:
    case STANDARD: {
      const bool rflp = type == RFLP;
      const auto allowed = [&](int ch) {
        // get() returns bytes as 0 to 255, so the separator is converted likewise; a negative char
        // would otherwise never match.
        return ch == '0' || ch == '1' || (rflp && ch == '-') || ch == static_cast<unsigned char>(separator);
      };
      int ch = in.get();
      while (ch != EOF && !allowed(ch) && ch != '}') ch = in.get();
      if (ch == EOF || ch == '}') {
        E.error(ERROR, rflp ? "TPhenotype::read_data(" : "TPhenotype::read_data()", Msg::invalid_phenotype_character);
        return 0;
      }
      while (ch != EOF && allowed(ch)) ch = in.get();
      return 1;
    }
    case FREQUENCY:
      return 1;
    default:
      E.error(ERROR, "TPhenotype::read_data", Msg::invalid_data_type);
      return 0;
  }
}

std::ostream& operator<<(std::ostream& os, const TPhenotype& p) {
  os << std::right << std::setw(15) << p.id;
  os.setf(std::ios::fixed | std::ios::showpoint | std::ios::right);
  os.precision(3);
  // The count in fixed notation alone, whatever other notation the stream holds, so that the
  // sample reader takes it back; the stream keeps its flags.
  const std::ios::fmtflags kept = os.flags();
  os.setf(std::ios::fixed, std::ios::floatfield);
  os << std::setw(13) << p.count;
  os.flags(kept);
  os << " " << p.text(0) << "\n";
  // The blanks fill the id and count columns, which puts the second text right under the first.
  os << std::setw(15) << " " << std::setw(13) << " " << " " << p.text(1) << std::endl;
  return os;
}

// P points to a double that gathers the sum over the genotypes. The factor 2 covers both orders of
// two different haplotypes: 0.2 and 0.3 give 0.12, while 0.2 with itself gives 0.04. Sameness is
// judged by address, so equal haplotypes must be one object. A null haplotype counts as frequency
// 0.
void phen_prob(TGenotype& g, void* P) {
  const float f1 = g.h1 != nullptr ? g.h1->freq : 0.0f;
  const float f2 = g.h2 != nullptr ? g.h2->freq : 0.0f;
  g.prob = g.h1 == g.h2 ? f1 * f2 : 2.0f * f1 * f2;
  *static_cast<double*>(P) += g.prob;
}

// P is the finished sum from phen_prob and must not be 0.
void update_rel_freq(TGenotype& g, void* P) {
  g.rel_prob = static_cast<float>(g.prob / *static_cast<double*>(P));
}

// r points to a float, unlike the double of the two functions above. Each chromosome carries half
// the phenotype's weight: rel_freq 0.1 and share 0.5 add 0.025 to each haplotype, or 0.05 in total
// when both are the same object.
void update_hapl_freq(TGenotype& g, void* r) {
  const float s = static_cast<float>(*static_cast<float*>(r) * 0.5 * g.rel_prob);
  if (g.h1 != nullptr) g.h1->freq += s;
  if (g.h2 != nullptr) g.h2->freq += s;
}
