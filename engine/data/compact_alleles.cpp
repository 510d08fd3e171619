/*
 * Keeps one allele per locus in a packed byte buffer, either as small indices into the loci of a
 * data base or as whole pointers. Appending and writing first look for the allele in its locus; an
 * index too large for the current width widens the whole list, and an allele that is not found
 * turns the whole list into pointers. Neither step is undone by later writes; clear() goes back to
 * the narrowest form if a data base is set. Element i is decoded through locus i, so position and
 * locus must agree while indices are held.
 */
#include "engine/data/compact_alleles.h"

#include <algorithm>

#include "engine/data/allele_db.h"

namespace {

constexpr unsigned kNarrowest = 2;

std::size_t bytes_for(std::size_t n, unsigned width) { return (n * width + 7) / 8; }

// Doubles from 2 until the index fits: 3 gives 2 bits, 5 gives 4, 16 gives 8.
unsigned width_for(std::uint32_t index) {
  unsigned w = kNarrowest;
  while (w < 32 && (index >> w) != 0) w *= 2;
  return w;
}

}  // namespace

CompactAlleles& CompactAlleles::operator=(const std::vector<TAllele*>& alleles) {
  assign(alleles.begin(), alleles.end());
  return *this;
}

CompactAlleles& CompactAlleles::operator=(std::initializer_list<TAllele*> alleles) {
  assign(alleles.begin(), alleles.end());
  return *this;
}

void CompactAlleles::use_allele_db(const TAlleleDB* db) {
  if (size_ != 0) return;
  db_ = db;
  width_ = db != nullptr ? kNarrowest : kPointerWidth;
  bytes_.clear();
  // The reservation is kept in elements, so its byte count is worked out again for the new width.
  reserve(reserved_);
}

void CompactAlleles::reserve(std::size_t n) {
  if (n > reserved_) reserved_ = n;
  bytes_.reserve(bytes_for(reserved_, width_));
}

void CompactAlleles::clear() {
  bytes_.clear();
  size_ = 0;
  width_ = db_ != nullptr ? kNarrowest : kPointerWidth;
}

void CompactAlleles::rewrite(unsigned width) {
  std::vector<std::uint64_t> values;
  values.reserve(size_);
  // All elements are decoded before width_ changes, because operator[] and value_at read the
  // buffer by the current width.
  for (std::size_t i = 0; i < size_; ++i)
    values.push_back(width == kPointerWidth ? reinterpret_cast<std::uintptr_t>((*this)[i]) : value_at(i));
  width_ = width;
  std::vector<unsigned char> fresh;
  // One element more than size_, for the append that usually causes the widening.
  fresh.reserve(bytes_for(std::max(reserved_, size_ + 1), width));
  bytes_.swap(fresh);
  size_ = 0;
  for (const std::uint64_t v : values) append(v);
}

void CompactAlleles::push_back_index(const TAlleleDB& db, int locus, int index) {
  TAllele* a = db(locus, index);
  if (width_ == kPointerWidth || db_ != &db || a == nullptr || static_cast<std::size_t>(locus) != size_) {
    push_back(a);
    return;
  }
  append_index(static_cast<std::uint32_t>(index));
}

void CompactAlleles::append_index(std::uint32_t index) {
  if (width_ < 32 && (index >> width_) != 0) rewrite(width_for(index));
  append(index);
}

void CompactAlleles::push_back(TAllele* a) {
  if (width_ != kPointerWidth) {
    if (const long k = index_in_locus(size_, a); k >= 0) {
      append_index(static_cast<std::uint32_t>(k));
      return;
    }
    rewrite(kPointerWidth);
  }
  append(reinterpret_cast<std::uintptr_t>(a));
}

std::vector<TAllele*> CompactAlleles::pointers() const {
  std::vector<TAllele*> out;
  out.reserve(size_);
  for (std::size_t i = 0; i < size_; ++i) out.push_back((*this)[i]);
  return out;
}

bool CompactAlleles::operator==(const CompactAlleles& other) const {
  if (size_ != other.size_) return false;
  // Bits above the last element are 0, so equal lists in the same encoding have equal bytes; lists
  // of different widths are compared by pointer below.
  if (db_ == other.db_ && width_ == other.width_) return bytes_ == other.bytes_;
  for (std::size_t i = 0; i < size_; ++i)
    if ((*this)[i] != other[i]) return false;
  return true;
}

long CompactAlleles::index_in_locus(std::size_t i, const TAllele* a) const {
  if (db_ == nullptr || a == nullptr || i >= db_->loci.size()) return -1;
  const TLocus& locus = *db_->loci[i];
  for (int k = 0; k < locus.size(); ++k)
    if (locus.allele(k) == a) return k;
  return -1;
}

void CompactAlleles::set(std::size_t i, TAllele* a) {
  if (width_ != kPointerWidth) {
    const long k = index_in_locus(i, a);
    if (k >= 0) {
      const auto index = static_cast<std::uint32_t>(k);
      // Widening comes before put, which needs a value that fits the width.
      if (width_ < 32 && (index >> width_) != 0) rewrite(width_for(index));
      put(i, index);
      return;
    }
    rewrite(kPointerWidth);
  }
  put(i, reinterpret_cast<std::uintptr_t>(a));
}

void CompactAlleles::swap_at(std::size_t i, CompactAlleles& other) {
  // Alike encoded, the stored values say the same in both lists.
  if (width_ == other.width_ && (width_ == kPointerWidth || db_ == other.db_)) {
    const std::uint64_t mine = value_at(i);
    put(i, other.value_at(i));
    other.put(i, mine);
    return;
  }
  // Read as a pointer first, since set overwrites the element and may re-encode this list.
  TAllele* mine = (*this)[i];
  set(i, other[i]);
  other.set(i, mine);
}
