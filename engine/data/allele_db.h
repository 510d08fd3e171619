#pragma once
// The project's allele data base: per locus the distinct alleles met in the data.
// Alleles are compared by address, so every element lives at a stable address until destroy().
// Alleles and loci come from pools (slot_pool.h): a DNA project has millions of them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/shared_name.h"

class TAllele {
public:
  TAllele() = default;
  explicit TAllele(const std::string& n, float count = 0.0f, int loc = 0)
      : name(n), frequency(count), locus(loc) {}
  bool operator==(const TAllele& other) const { return name == other.name; }
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

  // 12 bytes: a DNA project holds one or two per site.
  SharedName name;
  float frequency = 0.0f;
  int locus : 31 = 0;
  unsigned selected : 1 = 1;
};

static_assert(sizeof(TAllele) == 12, "an allele per site and state: keep it small");

std::ostream& operator<<(std::ostream& os, const TAllele& a);
// True when a's name equals the name of the TAllele that other points to.
int IsTheOne(const TAllele& a, void* other);

// The alleles of a locus, in the order first inserted, held by the locus itself: the first two
// in place (most DNA sites hold one or two), the next two in one pooled block, any further ones
// one by one. An allele never moves once appended.
class TLocus {
public:
  TLocus() = default;
  explicit TLocus(const std::string& n) { set_name(n); }
  // Named "Locus " and index.
  static std::unique_ptr<TLocus> numbered(int index);
  TLocus(const TLocus& other) { *this = other; }
  // Copies the name and replaces the alleles by copies of the source's.
  TLocus& operator=(const TLocus& other);
  ~TLocus() { clear(); }
  bool operator==(const TLocus& other) const { return name() == other.name(); }
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

  int size() const { return static_cast<int>(size_); }
  bool empty() const { return size_ == 0; }
  TAllele* allele(int i) { return slot(static_cast<std::uint32_t>(i)); }
  const TAllele* allele(int i) const { return const_cast<TLocus*>(this)->slot(static_cast<std::uint32_t>(i)); }
  // Appends a copy of a; returns the copy, which keeps its address until clear().
  TAllele* push_back(const TAllele& a);
  // Deletes the alleles.
  void clear() noexcept;

  // "Locus " and the index asked for at creation, or the name given.
  std::string name() const;
  bool has_name(std::string_view n) const;
  // The allele table's column width for the locus: the longest allele name plus 1.
  int print_width() const;

private:
  // The two alleles after the first two.
  struct Pair;
  // Room for the alleles after the fourth.
  struct Spill;

  static constexpr std::uint32_t kInPlace = 2;
  static constexpr std::uint32_t kPaired = 4;
  // Set in name_ for a generated name, whose number is the rest.
  static constexpr std::uint32_t kGeneratedName = 0x80000000u;

  TAllele* slot(std::uint32_t i);
  void set_name(const std::string& n);

  TAllele in_place_[kInPlace];
  // A Pair while there are at most four alleles, else a Spill.
  void* more_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t name_ = 0;
};

static_assert(sizeof(TLocus) == 40, "a locus per site: keep it small");

class TAlleleDB {
public:
  TAlleleDB() = default;
  TAlleleDB(const TAlleleDB& other) { *this = other; }
  TAlleleDB& operator=(const TAlleleDB& other);

  // Allele index of name at locus after adding count to it (appending it, and one locus, when new).
  int InsertAllPos(const int& locus, const std::string& name, float count = 0.0f);
  int InsertAllPos(const int& locus, const std::string& name, float& count, const int&);
  // By locus name; a locus of that name is appended when missing.
  int InsertAllPos(const std::string& locus_name, const std::string& name, float count);

  // Null when out of range (negative indices included).
  TAllele* operator()(const int& locus, const int& allele) const;
  TAllele* operator()(const std::string& locus_name, const std::string& allele_name) const;
  TAllele* operator()(const int& locus, const std::string& allele_name) const;
  TAllele* operator()(const std::string& locus_name, const int& allele) const;

  void destroy();

  int nb_loci() const { return static_cast<int>(loci.size()); }
  // Number of alleles at locus l; 0 when out of range.
  int nb_alleles(int l) const;
  TLocus* locus(int l) { return loci[static_cast<std::size_t>(l)].get(); }
  const TLocus* locus(int l) const { return loci[static_cast<std::size_t>(l)].get(); }
  // Position of the locus of that name; -1 when none.
  int find_locus(const std::string& locus_name) const;

  std::vector<std::unique_ptr<TLocus>> loci;
  int blank_allele_inserted = 0;
};

// The allele table: one line per allele index, each locus as name, percent and "|".
std::ostream& operator<<(std::ostream& os, TAlleleDB& db);
