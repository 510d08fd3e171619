#pragma once
// A population's haplotype data base: distinct multi-locus haplotypes with their frequencies.
// Haplotypes point at alleles of the project's TAlleleDB and are equal when the pointers are;
// a haplotype built over the data base holds them as per-locus indices (compact_alleles.h).
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/data/allele_db.h"
#include "engine/data/compact_alleles.h"

class TPopHaplotype {
public:
  TPopHaplotype() = default;
  // From a pool: the EM and the permutation tests make and drop them by the thousand.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

  int operator==(const TPopHaplotype& other) const;
  // By allele names, locus by locus over the other's loci.
  int operator<(const TPopHaplotype& other) const;
  void PutAt(TAllele* a, const int& locus);
  // selection[0] loci, at the indices selection[1..].
  TPopHaplotype& copy_restricted_hapl(const int* selection, const TPopHaplotype& from);
  void build_sampled_haplo(int number, TAllele* a, TAllele* b);
  int nb_loci() const { return static_cast<int>(alleles.size()); }

  std::string id = "UNKNOWN";
  float freq = 0.0f;
  float prev_freq = 0.0f;
  double sd = 0.0;
  double sum = 0.0;
  CompactAlleles alleles;  // not owned
  char separator = ' ';
  float D = 0.0f;
  float Dprime = 0.0f;
  char em_start = 0;
};

std::ostream& operator<<(std::ostream& os, const TPopHaplotype& h);

// Lookup of data-base entries by their allele pointers, valid while the data base only grows
// through insert() with this index. Entries are filed under the hash of their alleles, which is
// worked out once per entry: the index holds no copy of them.
class THaploIndex {
public:
  // Of any list of allele pointers, alike for the same alleles however they are held.
  struct KeyHash {
    template <class Alleles>
    std::size_t operator()(const Alleles& k) const noexcept {
      return hash_alleles(k);
    }
  };
  // The entry with these alleles (hash: theirs); null when none.
  TPopHaplotype* find(const CompactAlleles& alleles, std::size_t hash) const;
  TPopHaplotype* find(const CompactAlleles& alleles) const { return find(alleles, KeyHash()(alleles)); }
  // Files e under hash (that of its alleles); find has found no entry with its alleles.
  void add(TPopHaplotype* e, std::size_t hash);
  void clear() { by_hash_.clear(); }
  void reserve(std::size_t n) { by_hash_.reserve(n); }

private:
  std::unordered_multimap<std::size_t, TPopHaplotype*> by_hash_;
};

class TPopHaploDB {
public:
  TPopHaploDB() = default;
  TPopHaploDB(const TPopHaploDB& other) { *this = other; }
  TPopHaploDB& operator=(const TPopHaploDB& other);

  // The entry that now stands for h: the first equal one with n added, or a new copy with freq n.
  TPopHaplotype* insert(const TPopHaplotype& h, const float& n);
  // The same, looking h up in index (which must describe this data base) and keeping it current.
  TPopHaplotype* insert(const TPopHaplotype& h, const float& n, THaploIndex& index);
  // An index of the first entry of every distinct haplotype.
  void build_index(THaploIndex& index) const;

  // Removes the haplotypes whose freq is below min.
  void cleanDB(const float& min);
  // Starting frequencies of one EM start, drawn from the running stream (the caller seeds once
  // per estimation).
  void assign_rand_init_freq(const int& k);
  int convergence(const float& eps);
  TPopHaplotype* select_haplotype(const float& u) const;
  void build_reference_haplotype(TAlleleDB* db, const char& missing);
  void compact(TAlleleDB* db, const char& missing);
  void reset_freq();
  int update_lk_equil();
  void sums_hapl_frequencies(const TPopHaploDB& replicate, float x);
  void calc_sd(const int& n);
  void print(std::ostream& out, unsigned char compacted, float min);

  int flush_haplotypes();
  void init_ref_hapl(const int* n);
  void check_redundancy();
  void explode_base();
  void permute(int* L);
  double calc_hapl_lk_dis() const;

  int size() const { return static_cast<int>(haplotypes.size()); }
  TPopHaplotype& operator[](int i) { return *haplotypes[static_cast<std::size_t>(i)]; }
  const TPopHaplotype& operator[](int i) const { return *haplotypes[static_cast<std::size_t>(i)]; }
  // Sum of the frequencies, in double.
  double total_frequency() const;

  std::vector<std::unique_ptr<TPopHaplotype>> haplotypes;  // owned, stable addresses
  std::vector<int> mask;                                   // empty: none
  std::unique_ptr<TPopHaplotype> reference;                // null: none

private:
  std::unique_ptr<TAllele> placeholder_allele_;  // the allele of init_ref_hapl
};

std::ostream& operator<<(std::ostream& os, const TPopHaploDB& db);
