#pragma once
// The project's allele data base: per locus the distinct alleles met in the data.
// Alleles are compared by address, so every element lives at a stable address until destroy().
// Alleles and loci come from pools (slot_pool.h): a DNA project has millions of them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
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

  SharedName name;
  float frequency = 0.0f;
  int locus = 0;
  char selected = 1;
};

std::ostream& operator<<(std::ostream& os, const TAllele& a);
// True when a's name equals the name of the TAllele that other points to.
int IsTheOne(const TAllele& a, void* other);

// The alleles of one locus, owned. Most loci of a DNA project hold one or two, which are kept in
// place: a heap block per site would cost as much again as the pointers.
class LocusAlleles {
public:
  using value_type = std::unique_ptr<TAllele>;
  using iterator = value_type*;
  using const_iterator = const value_type*;

  LocusAlleles() noexcept {}
  LocusAlleles(const LocusAlleles&) = delete;
  LocusAlleles& operator=(const LocusAlleles&) = delete;
  ~LocusAlleles();

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  value_type& operator[](std::size_t i) { return data()[i]; }
  const value_type& operator[](std::size_t i) const { return data()[i]; }
  value_type& front() { return data()[0]; }
  value_type& back() { return data()[size_ - 1]; }
  iterator begin() { return data(); }
  iterator end() { return data() + size_; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size_; }

  void push_back(value_type a);
  // Deletes the alleles; the room stays.
  void clear() noexcept;

private:
  static constexpr std::uint32_t kInPlace = 2;
  bool in_place() const { return capacity_ == kInPlace; }
  value_type* data() { return in_place() ? in_place_ : heap_; }
  const value_type* data() const { return in_place() ? in_place_ : heap_; }

  union {
    value_type in_place_[kInPlace];
    value_type* heap_;
  };
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = kInPlace;
};

class TLocus {
public:
  TLocus() = default;
  explicit TLocus(std::string n) : name(std::move(n)) {}
  TLocus(const TLocus& other) { *this = other; }
  // Copies name and print width and replaces the alleles by copies of the source's.
  TLocus& operator=(const TLocus& other);
  bool operator==(const TLocus& other) const { return name == other.name; }
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;

  int size() const { return static_cast<int>(alleles.size()); }
  TAllele* allele(int i) { return alleles[static_cast<std::size_t>(i)].get(); }
  const TAllele* allele(int i) const { return alleles[static_cast<std::size_t>(i)].get(); }

  LocusAlleles alleles;
  std::string name;
  int print_width = 0;
};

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
