#include "engine/data/compact_alleles.h"

#include <algorithm>
#include <cstring>

#include "engine/data/allele_db.h"

namespace {

constexpr unsigned kNarrowest = 2;

std::size_t bytes_for(std::size_t n, unsigned width) { return (n * width + 7) / 8; }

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
  reserve(reserved_);
}

std::uint32_t CompactAlleles::index_at(std::size_t i) const {
  const unsigned char* at = bytes_.data() + i * width_ / 8;
  if (width_ < 8) return (*at >> (i * width_ % 8)) & ((1u << width_) - 1);
  std::uint32_t v = 0;
  std::memcpy(&v, at, width_ / 8);  // little-endian, as put() wrote it
  return v;
}

TAllele* CompactAlleles::operator[](std::size_t i) const {
  if (width_ == kPointerWidth) {
    TAllele* a;
    std::memcpy(&a, bytes_.data() + i * sizeof a, sizeof a);
    return a;
  }
  return db_->loci[i]->alleles[index_at(i)].get();
}

void CompactAlleles::put(std::size_t i, std::uint64_t value) {
  unsigned char* at = bytes_.data() + i * width_ / 8;
  if (width_ < 8) {
    const unsigned shift = i * width_ % 8;
    const unsigned mask = ((1u << width_) - 1) << shift;
    *at = static_cast<unsigned char>((*at & ~mask) | ((static_cast<unsigned>(value) << shift) & mask));
    return;
  }
  std::memcpy(at, &value, width_ / 8);
}

void CompactAlleles::grow_to(std::size_t n) {
  const std::size_t need = bytes_for(n, width_);
  if (need > bytes_.size()) bytes_.resize(need, 0);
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
  std::vector<TAllele*> as_pointers;
  std::vector<std::uint32_t> as_indices;
  if (width == kPointerWidth)
    as_pointers = pointers();
  else
    for (std::size_t i = 0; i < size_; ++i) as_indices.push_back(index_at(i));
  width_ = width;
  std::vector<unsigned char> fresh;
  fresh.reserve(bytes_for(std::max(reserved_, size_ + 1), width));
  fresh.resize(bytes_for(size_, width), 0);
  bytes_.swap(fresh);
  for (std::size_t i = 0; i < size_; ++i)
    put(i, width == kPointerWidth ? reinterpret_cast<std::uintptr_t>(as_pointers[i]) : as_indices[i]);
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
  if (width_for(index) > width_) rewrite(width_for(index));
  grow_to(size_ + 1);
  put(size_++, index);
}

void CompactAlleles::push_back(TAllele* a) {
  if (width_ != kPointerWidth) {
    if (a != nullptr && size_ < db_->loci.size()) {
      const auto& alleles = db_->loci[size_]->alleles;
      for (std::size_t k = 0; k < alleles.size(); ++k)
        if (alleles[k].get() == a) {
          append_index(static_cast<std::uint32_t>(k));
          return;
        }
    }
    rewrite(kPointerWidth);
  }
  grow_to(size_ + 1);
  put(size_++, reinterpret_cast<std::uintptr_t>(a));
}

std::vector<TAllele*> CompactAlleles::pointers() const {
  std::vector<TAllele*> out;
  out.reserve(size_);
  for (std::size_t i = 0; i < size_; ++i) out.push_back((*this)[i]);
  return out;
}

bool CompactAlleles::operator==(const CompactAlleles& other) const {
  if (size_ != other.size_) return false;
  if (db_ == other.db_ && width_ == other.width_) return bytes_ == other.bytes_;
  for (std::size_t i = 0; i < size_; ++i)
    if ((*this)[i] != other[i]) return false;
  return true;
}
