#pragma once
// One allele per locus, held as the allele's index within its locus of the project's allele data
// base: 2 bits per locus while no index exceeds 3, widened to 4, 8, 16 or 32 bits as the indices
// need. A pointer per locus (8 bytes) is what a vector of TAllele* took, eight times the input
// text of a DNA project. A list built from bare pointers (no data base, or an allele its locus
// does not hold) keeps the pointers themselves; either way element i reads as the same TAllele*.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "engine/data/allele_db.h"

// Mixes one pointer into a running hash of a sequence.
inline void mix_pointer_hash(std::size_t& h, const void* p) {
  h ^= std::hash<const void*>()(p) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
}

// Hash of a sequence of allele pointers: equal sequences hash alike, whatever holds them.
template <class Alleles>
std::size_t hash_alleles(const Alleles& alleles) {
  std::size_t h = alleles.size();
  for (const TAllele* a : alleles) mix_pointer_hash(h, a);
  return h;
}

class CompactAlleles {
public:
  class const_iterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = TAllele*;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = TAllele*;

    const_iterator(const CompactAlleles* row, std::size_t i) : row_(row), i_(i) {}
    TAllele* operator*() const { return (*row_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++i_;
      return before;
    }
    bool operator==(const const_iterator& other) const { return i_ == other.i_ && row_ == other.row_; }

  private:
    const CompactAlleles* row_;
    std::size_t i_;
  };

  CompactAlleles() = default;
  CompactAlleles(std::initializer_list<TAllele*> alleles) { assign(alleles.begin(), alleles.end()); }
  explicit CompactAlleles(const std::vector<TAllele*>& alleles) { assign(alleles.begin(), alleles.end()); }
  CompactAlleles& operator=(const std::vector<TAllele*>& alleles);
  CompactAlleles& operator=(std::initializer_list<TAllele*> alleles);

  // Later elements are indices into db's loci (element i into locus i). Only on an empty list.
  void use_allele_db(const TAlleleDB* db);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  TAllele* operator[](std::size_t i) const;
  TAllele* front() const { return (*this)[0]; }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }

  void reserve(std::size_t n);
  void clear();
  // Appends db(locus, index); held as the index when the list uses db and locus is size().
  void push_back_index(const TAlleleDB& db, int locus, int index);
  // Appends a; kept as its index when a is an allele of locus size() of the data base.
  void push_back(TAllele* a);
  std::vector<TAllele*> pointers() const;

  // Element by element, by address.
  bool operator==(const CompactAlleles& other) const;

  struct Hash {
    std::size_t operator()(const CompactAlleles& row) const noexcept { return hash_alleles(row); }
  };

  // Writes in place, for the lists that phase resolution and permutations change.
  // Element i becomes a; held as an index when a is an allele of locus i of the data base.
  void set(std::size_t i, TAllele* a);
  // Exchanges element i of this list with element i of other.
  void swap_at(std::size_t i, CompactAlleles& other);
  // Becomes the n pointers at(0) to at(n - 1), held as pointers (a list of picked loci, whose
  // element i is no allele of locus i).
  template <class At>
  void assign_pointers(std::size_t n, At at);

private:
  static constexpr unsigned kPointerWidth = 64;

  template <class It>
  void assign(It first, It last) {
    clear();
    db_ = nullptr;
    width_ = kPointerWidth;
    reserve(static_cast<std::size_t>(std::distance(first, last)));
    for (; first != last; ++first) push_back(*first);
  }
  // The index, or the pointer's bits, of element i.
  std::uint64_t value_at(std::size_t i) const;
  void append_index(std::uint32_t index);
  void append(std::uint64_t value);
  // Re-encodes every element at the new width (kPointerWidth: as pointers).
  void rewrite(unsigned width);
  // Index of a within locus i of the data base; -1 when it is not there.
  long index_in_locus(std::size_t i, const TAllele* a) const;
  // Element i becomes value, which fits the current width.
  void put(std::size_t i, std::uint64_t value);
  // Elements of a byte or more, least significant byte first, moved whole.
  static std::uint64_t load_bytes(const unsigned char* at, unsigned width);
  static void store_bytes(unsigned char* at, unsigned width, std::uint64_t value);

  const TAlleleDB* db_ = nullptr;
  std::vector<unsigned char> bytes_;
  std::size_t size_ = 0;
  std::size_t reserved_ = 0;
  unsigned width_ = kPointerWidth;  // bits per element
};

inline std::uint64_t CompactAlleles::value_at(std::size_t i) const {
  const unsigned char* at = bytes_.data() + i * width_ / 8;
  if (width_ < 8) return (*at >> (i * width_ % 8)) & ((1u << width_) - 1);
  return load_bytes(at, width_);
}

// One element more at the current width; the bits above the last element are 0.
inline void CompactAlleles::append(std::uint64_t value) {
  if (width_ < 8) {
    const unsigned shift = size_ * width_ % 8;
    if (shift == 0) bytes_.push_back(0);
    bytes_.back() = static_cast<unsigned char>(bytes_.back() | (value << shift));
  } else {
    const std::size_t end = bytes_.size();
    bytes_.resize(end + width_ / 8);
    store_bytes(bytes_.data() + end, width_, value);
  }
  ++size_;
}

inline TAllele* CompactAlleles::operator[](std::size_t i) const {
  const std::uint64_t v = value_at(i);
  if (width_ == kPointerWidth) return reinterpret_cast<TAllele*>(static_cast<std::uintptr_t>(v));
  return db_->loci[i]->allele(static_cast<int>(v));
}

inline std::uint64_t CompactAlleles::load_bytes(const unsigned char* at, unsigned width) {
  if constexpr (std::endian::native == std::endian::little) {
    switch (width) {
      case 8: return *at;
      case 16: { std::uint16_t v; std::memcpy(&v, at, 2); return v; }
      case 32: { std::uint32_t v; std::memcpy(&v, at, 4); return v; }
      default: { std::uint64_t v; std::memcpy(&v, at, 8); return v; }
    }
  }
  std::uint64_t v = 0;
  for (unsigned b = 0; b < width / 8; ++b) v |= static_cast<std::uint64_t>(at[b]) << (8 * b);
  return v;
}

inline void CompactAlleles::store_bytes(unsigned char* at, unsigned width, std::uint64_t value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, &value, width / 8);
    return;
  }
  for (unsigned b = 0; b < width / 8; ++b) at[b] = static_cast<unsigned char>(value >> (8 * b));
}

inline void CompactAlleles::put(std::size_t i, std::uint64_t value) {
  unsigned char* at = bytes_.data() + i * width_ / 8;
  if (width_ >= 8) {
    store_bytes(at, width_, value);
    return;
  }
  const unsigned shift = i * width_ % 8;
  const unsigned mask = ((1u << width_) - 1) << shift;
  *at = static_cast<unsigned char>((*at & ~mask) | (value << shift));
}

template <class At>
void CompactAlleles::assign_pointers(std::size_t n, At at) {
  db_ = nullptr;
  width_ = kPointerWidth;
  size_ = n;
  bytes_.resize(n * (kPointerWidth / 8));
  for (std::size_t i = 0; i < n; ++i)
    store_bytes(bytes_.data() + i * (kPointerWidth / 8), kPointerWidth, reinterpret_cast<std::uintptr_t>(at(i)));
}
