/*
 * Keeps the state of one sample and the routines that its data types share. The polymorphism scans
 * decide which loci are usable or polymorphic, and the haplotype scan needs AllowedMissingLevel
 * set beforehand. diversity_from_matrix then turns DistanceMatrix, the haplotype counts,
 * sample_size and NbUsableLoci into pairwise-difference statistics, so all four must be up to date
 * before it is called. Several virtual methods have defaults here that do nothing, and the entry
 * and allele lists handed out point into the haplotype definitions instead of copying them.
 */
#include "engine/within/popgenetics.h"

#include <cmath>
#include <iomanip>

#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "engine/data/allele_db.h"
#include "platform/clock.h"
#include "platform/format.h"

PopGenetics::PopGenetics() { initialize(); }

// Default construction comes first so that the members which the assignment does not copy, such as
// Tree and FuFs, start from their initial values.
PopGenetics::PopGenetics(const PopGenetics& other) : PopGenetics() { *this = other; }

PopGenetics::~PopGenetics() = default;

void PopGenetics::test_methods(settings&) {}

int PopGenetics::check_data() { return 0; }

// The 0 means that no matrix was computed; merge_into_list reacts to it by dropping
// DistanceMatrix.
int PopGenetics::compute_distance_matrix(std::ostream*, settings*, int) { return 0; }

int PopGenetics::evaluate_polymorphism(const settings&) { return 0; }

void PopGenetics::initialize() {
  Population::initialize();
  NbPolymorphicLoci = 0;
  TajimaD = TajimaP = SampleF = 0.0f;
  ThetaK = ThetaKLow = ThetaKHigh = 0.0f;
  ThetaS = SDThetaS = ThetaHom = SDThetaHom = ThetaPi = SDThetaPi = 0.0f;
  Homozygosity = GeneDiversity = SDGeneDiversity = 0.0f;
  SlatkinP = ExpectedF = WattersonP = ChakrabortyP = SlatkinStatistic = 0.0f;
  AllowedMissingLevel = 0.0f;
  NbUsableLoci = NbLoci = MaxDistance = NbMutations = 0;
  DoSlatkinTest = 1;
  MissingFraction.clear();
  UsableLocus.clear();
  DistanceMatrix.reset();
  ObservedMismatch.clear();
  ExpectedMismatch.clear();
  contingency_table.clear();
}

PopGenetics& PopGenetics::operator=(const PopGenetics& P) {
  if (&P == this) return *this;
  Population::operator=(P);
  NbPolymorphicLoci = P.NbPolymorphicLoci;
  TajimaD = P.TajimaD;
  TajimaP = P.TajimaP;
  SampleF = P.SampleF;
  ThetaK = P.ThetaK;
  ThetaKLow = P.ThetaKLow;
  ThetaKHigh = P.ThetaKHigh;
  ThetaS = P.ThetaS;
  SDThetaS = P.SDThetaS;
  ThetaHom = P.ThetaHom;
  SDThetaHom = P.SDThetaHom;
  ThetaPi = P.ThetaPi;
  SDThetaPi = P.SDThetaPi;
  DoSlatkinTest = P.DoSlatkinTest;
  Homozygosity = P.Homozygosity;
  GeneDiversity = P.GeneDiversity;
  SDGeneDiversity = P.SDGeneDiversity;
  SlatkinP = P.SlatkinP;
  ExpectedF = P.ExpectedF;
  WattersonP = P.WattersonP;
  ChakrabortyP = P.ChakrabortyP;
  SlatkinStatistic = P.SlatkinStatistic;
  AllowedMissingLevel = P.AllowedMissingLevel;
  NbUsableLoci = P.NbUsableLoci;
  NbLoci = P.NbLoci;
  MaxDistance = P.MaxDistance;
  // Per-locus arrays are copied at the length they were allocated with.
  MissingFraction = P.MissingFraction;
  UsableLocus = P.UsableLocus;
  ObservedMismatch = P.ObservedMismatch;
  ExpectedMismatch = P.ExpectedMismatch;
  // The matrix has a single owner, so it is cloned; a source without one clears the target's old
  // matrix.
  DistanceMatrix = P.DistanceMatrix ? std::make_unique<RectMat>(*P.DistanceMatrix) : nullptr;
  NbMutations = P.NbMutations;
  return *this;
}

// Marks a locus as polymorphic as soon as two different allele names turn up on either chromosome
// of any phenotype. Absent chromosomes, short allele lists and missing alleles are passed over.
// Without an allele_db there are no loci and the count is 0.
int PopGenetics::compare_phenotypes() {
  const int L = allele_db ? allele_db->nb_loci() : 0;
  polymorphic_loci.assign(static_cast<std::size_t>(L), 0);
  NbPolymorphicLoci = 0;
  const std::string missing(1, profile.MissingData);
  for (int l = 0; l < L; ++l) {
    // Points to the name of the first allele found and not to a copy.
    const std::string* first = nullptr;
    bool poly = false;
    for (const auto& ph : phen_db.phenotypes) {
      for (const TPopHaplotype* chrom : {ph->chrom1.get(), ph->chrom2.get()}) {
        if (chrom == nullptr || l >= static_cast<int>(chrom->alleles.size())) continue;
        const TAllele* a = chrom->alleles[static_cast<std::size_t>(l)];
        if (a == nullptr || a->name == missing) continue;
        if (first == nullptr)
          first = &a->name.str();
        else if (a->name != *first)
          poly = true;
        if (poly) break;
      }
      // The inner break leaves just the pair of chromosomes; this one ends the scan of the
      // phenotypes for the locus.
      if (poly) break;
    }
    if (poly) {
      polymorphic_loci[static_cast<std::size_t>(l)] = 1;
      ++NbPolymorphicLoci;
    }
  }
  return 1;
}

// Makes one pass over the entries to collect missing counts and polymorphism, then one over the
// loci to decide which are usable. The number of loci comes from the first entry, and longer or
// shorter entries are read up to the shorter length.
int PopGenetics::compare_haplotypes() {
  if (haplo_list.empty()) {
    E.error(ERROR, "PopGenetics::compare_haplotypes()", Msg::haplotype_list_empty);
    return 0;
  }
  const std::size_t L = static_cast<std::size_t>(first_entry_loci());
  // Values start afresh on every call, so that repeated evaluations do not accumulate.
  UsableLocus.assign(L, 1);
  polymorphic_loci.assign(L, 0);
  MissingFraction.assign(L, 0.0f);
  const std::string missing(1, profile.MissingData);

  // The first allele met at each locus, missing ones aside. Later alleles are compared with it by
  // address, so two separate objects with the same name would count as different, unlike in
  // compare_phenotypes.
  std::vector<const TAllele*> seen(L, nullptr);
  for (const auto& e : haplo_list) {
    if (e.hapl == nullptr) continue;
    const auto& alleles = e.hapl->alleles;
    const std::size_t n = alleles.size() < L ? alleles.size() : L;
    for (std::size_t l = 0; l < n; ++l) {
      const TAllele* a = alleles[l];
      if (a == nullptr) continue;
      if (a->name == missing) {
        // Weighted by the entry's count, because the sum is divided by the number of gene copies
        // below.
        MissingFraction[l] += static_cast<float>(e.count);
        continue;
      }
      if (seen[l] == nullptr)
        seen[l] = a;
      else if (seen[l] != a)
        polymorphic_loci[l] = 1;
    }
  }
  NbUsableLoci = 0;
  NbPolymorphicLoci = 0;
  for (std::size_t l = 0; l < L; ++l) {
    // With 3 missing copies out of 20 the fraction is 0.15, so the locus is unusable at an allowed
    // level of 0.05. A sample size of 0 is not divided by.
    if (sample_size != 0.0f) MissingFraction[l] /= sample_size;
    UsableLocus[l] = MissingFraction[l] <= AllowedMissingLevel ? 1 : 0;
    if (UsableLocus[l]) {
      ++NbUsableLoci;
      // The flag in polymorphic_loci stays set for an unusable locus, but the locus is not
      // counted.
      if (polymorphic_loci[l]) ++NbPolymorphicLoci;
    }
  }
  return 1;
}

int PopGenetics::check_data_frame(const char* who, const char* who_111, ErrorType type_111, bool check_length,
                                  Msg length_msg) {
  if (haplo_list.empty()) return 1;
  long long S = 0;  // a sum of int counts need not fit an int
  for (const auto& e : haplo_list) S += e.count;
  const int k = static_cast<int>(haplo_list.size());
  int ok = 1;
  // A size that was never set is filled in silently. A size that disagrees with the counts is also
  // replaced by their sum, but with a warning and a result of 0.
  if (sample_size <= 0.0f) {
    sample_size = static_cast<float>(S);
  } else if (sample_size != static_cast<float>(S)) {
    sample_size = static_cast<float>(S);
    E.error(WARNING, who, Msg::haplotype_sum_not_specified_number);
    ok = 0;
  }
  if (entry_count == 0) {
    entry_count = k;
  } else if (entry_count != k) {
    // Genotypic data with known phase take the new number of entries without a report; otherwise
    // the old entry_count is kept and the change is reported.
    if (profile.GenotypicData && profile.GameticPhase) {
      entry_count = k;
    } else {
      E.error(type_111, who_111, Msg::haplotype_count_changed);
      ok = 0;
    }
  }
  // The first entry sets the expected length. One report is enough, so the loop stops at the first
  // entry that differs.
  if (check_length && haplo_list.front().hapl != nullptr) {
    const std::size_t len = haplo_list.front().hapl->data.size();
    for (const auto& e : haplo_list) {
      if (e.hapl != nullptr && e.hapl->data.size() != len) {
        E.error(WARNING, who, length_msg);
        ok = 0;
        break;
      }
    }
  }
  return ok;
}

void PopGenetics::print_matrix_rows(std::ostream& out, bool rflp_layout) const {
  if (!DistanceMatrix) return;
  const RectMat& M = *DistanceMatrix;
  const int n = static_cast<int>(haplo_list.size());
  out << "\nInter-haplotypic distance matrix:\n" << std::endl;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      if (j == i)
        out << std::setw(8) << " ";
      else
        out << fmt::F(8, 4) << M(i, j);
    }
    out << '\n';
  }
  if (rflp_layout) out << std::endl;
}

int PopGenetics::diversity_from_matrix(bool sum_pairs, bool per_site_matrix, bool clamp_negative, float& mpd,
                                       float& mpd_sd, float& per_locus, float& per_locus_sd) const {
  // DistanceMatrix must exist: it is dereferenced even when sum_pairs is false.
  const RectMat& M = *DistanceMatrix;
  const int n = static_cast<int>(haplo_list.size());
  float P = 0.0f;
  if (sum_pairs) {
    // Each pair of entries is visited once and weighted by both counts. Counts of 3 and 2 at
    // distance 4 give P = 24; with N = 5 there are 10 pairs of copies, so pi = 2.4. Pairs within
    // one entry add nothing.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j)
        P += static_cast<float>(M(i, j)) * static_cast<float>(haplo_list[static_cast<std::size_t>(i)].count) *
             static_cast<float>(haplo_list[static_cast<std::size_t>(j)].count);
  }
  // A matrix of distances per site is scaled back to whole sequences, since pi is divided by the
  // number of loci again further down.
  if (per_site_matrix) P *= static_cast<float>(NbUsableLoci);
  const float N = sample_size;
  const float L = static_cast<float>(NbUsableLoci);
  // One copy has no pairs and zero loci cannot be divided by; the statistics are set to 0 and the
  // call still succeeds.
  if (N <= 1.0f || NbUsableLoci == 0) {
    mpd = mpd_sd = per_locus = per_locus_sd = 0.0f;
    return 1;
  }
  const float pi = P / (N * (N - 1.0f) / 2.0f);
  mpd = pi;
  const float var_pi =
      (3.0f * N * (N + 1.0f) * pi + 2.0f * (N * N + N + 3.0f) * pi * pi) / (11.0f * N * N - 7.0f * N + 6.0f);
  // With clamp_negative a variance that is negative or NaN gives 0; without it the square root
  // would carry NaN into the result.
  mpd_sd = clamp_negative && !(var_pi > 0.0f) ? 0.0f : std::sqrt(var_pi);
  const float pil = pi / L;
  per_locus = pil;
  const float var_pil = (N + 1.0f) * pil / (3.0f * (N - 1.0f) * L) +
                        2.0f * (N * N + N + 3.0f) * pil * pil / (9.0f * N * (N - 1.0f));
  per_locus_sd = clamp_negative && !(var_pil > 0.0f) ? 0.0f : std::sqrt(var_pil);
  return 1;
}

// The entries hold views into the haplotype texts, so they are valid only while the definitions
// exist unchanged. An entry without a definition gets an empty view, which keeps positions in step
// with haplo_list.
std::vector<SequenceEntry> PopGenetics::sequence_entries() const {
  std::vector<SequenceEntry> entries;
  entries.reserve(haplo_list.size());
  for (const PHaploDef& e : haplo_list)
    entries.push_back(SequenceEntry{e.hapl ? std::string_view(e.hapl->data) : std::string_view(), e.count});
  return entries;
}

std::vector<const CompactAlleles*> PopGenetics::allele_lists() const {
  std::vector<const CompactAlleles*> lists;
  lists.reserve(haplo_list.size());
  // A null is pushed for an entry without a definition so that index i still means entry i;
  // callers have to test for it.
  for (const PHaploDef& e : haplo_list) lists.push_back(e.hapl ? &e.hapl->alleles : nullptr);
  return lists;
}

std::function<bool()> PopGenetics::row_hook(settings* s) {
  if (s == nullptr) return {};
  // The hook captures the bare pointer, so the settings must outlive it. The message is printed
  // before the stop flag is read, so a stop requested during that call already takes effect on
  // this row.
  return [s] {
    s->print_message();
    return !s->StopRequested;
  };
}

void PopGenetics::print_matrix(std::ostream* out, bool rflp_layout, bool log_progress) const {
  if (out == nullptr || !DistanceMatrix) return;
  long start = 0;
  if (log_progress) {
    progress_stream() << "\t\tWriting matrix to file ...\n";
    start = platform::clock_ms();
  }
  print_matrix_rows(*out, rflp_layout);
  if (log_progress) progress_stream() << "\t\tdone ! (" << platform::clock_ms() - start << " ms)\n";
}

int PopGenetics::evaluate_allelic_polymorphism(const settings& s) {
  // Stored first because compare_haplotypes reads it to decide which loci are usable; the
  // phenotype scan does not use it.
  AllowedMissingLevel = s.AllowedLevelOfMissingData;
  if (profile.GenotypicData && profile.GameticPhase == 0 && !converted) {
    compare_phenotypes();
    return 1;
  }
  compare_haplotypes();
  return 1;
}
