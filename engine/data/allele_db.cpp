#include "engine/data/allele_db.h"

#include <algorithm>
#include <iomanip>

#include "engine/core/errors.h"
#include "engine/data/slot_pool.h"

void* TAllele::operator new(std::size_t size) { return pooled_new<TAllele>(size); }
void TAllele::operator delete(void* p, std::size_t size) noexcept { pooled_delete<TAllele>(p, size); }
void* TLocus::operator new(std::size_t size) { return pooled_new<TLocus>(size); }
void TLocus::operator delete(void* p, std::size_t size) noexcept { pooled_delete<TLocus>(p, size); }

std::ostream& operator<<(std::ostream& os, const TAllele& a) { return os << a.name; }

int IsTheOne(const TAllele& a, void* other) {
  return other != nullptr && a.name == static_cast<const TAllele*>(other)->name;
}

LocusAlleles::~LocusAlleles() {
  clear();
  if (!in_place()) ::operator delete(heap_);
}

void LocusAlleles::push_back(value_type a) {
  if (size_ == capacity_) {
    const std::uint32_t grown = capacity_ * 2;
    auto* block = static_cast<value_type*>(::operator new(grown * sizeof(value_type)));
    value_type* old = data();
    for (std::uint32_t i = 0; i < size_; ++i) {
      std::construct_at(block + i, std::move(old[i]));
      std::destroy_at(old + i);
    }
    // The old elements are gone before heap_ overwrites their place.
    if (!in_place()) ::operator delete(old);
    heap_ = block;
    capacity_ = grown;
  }
  std::construct_at(data() + size_, std::move(a));
  ++size_;
}

void LocusAlleles::clear() noexcept {
  value_type* d = data();
  for (std::uint32_t i = 0; i < size_; ++i) std::destroy_at(d + i);
  size_ = 0;
}

TLocus& TLocus::operator=(const TLocus& other) {
  name = other.name;
  print_width = other.print_width;
  if (this == &other) return *this;
  alleles.clear();
  for (const auto& a : other.alleles) alleles.push_back(std::make_unique<TAllele>(*a));
  if (!other.alleles.empty() && _ZOS_ != nullptr)
    *_ZOS_ << "\t\t\tOperator in this case should never be called." << std::endl;
  return *this;
}

TAlleleDB& TAlleleDB::operator=(const TAlleleDB& other) {
  if (this == &other) return *this;
  loci.clear();
  for (const auto& l : other.loci) loci.push_back(std::make_unique<TLocus>(*l));
  blank_allele_inserted = other.blank_allele_inserted;
  return *this;
}

namespace {

// Names are mostly one character (nucleotides, RFLP sites): compared without a call.
bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  if (a.size() == 1) return a[0] == b[0];
  return a == b;
}

int insert_into(TLocus& locus, const std::string& name, float count, int locus_index) {
  for (int i = 0; i < locus.size(); ++i) {
    TAllele* a = locus.allele(i);
    if (same_name(a->name, name)) {
      a->frequency += count;
      return i;
    }
  }
  locus.alleles.push_back(std::make_unique<TAllele>(name, count, locus_index));
  return locus.size() - 1;
}

}  // namespace

int TAlleleDB::InsertAllPos(const int& locus, const std::string& name, float count) {
  int pos = locus;
  if (locus < 0 || locus >= nb_loci()) {
    // Exactly one locus is appended, whatever the index asked for.
    loci.push_back(std::make_unique<TLocus>("Locus " + std::to_string(locus)));
    pos = nb_loci() - 1;
  }
  return insert_into(*loci[static_cast<std::size_t>(pos)], name, count, locus);
}

int TAlleleDB::InsertAllPos(const int& locus, const std::string& name, float& count, const int&) {
  return InsertAllPos(locus, name, static_cast<float>(count));
}

int TAlleleDB::InsertAllPos(const std::string& locus_name, const std::string& name, float count) {
  int pos = find_locus(locus_name);
  if (pos < 0) {
    loci.push_back(std::make_unique<TLocus>(locus_name));
    pos = nb_loci() - 1;
  }
  return insert_into(*loci[static_cast<std::size_t>(pos)], name, count, pos);
}

int TAlleleDB::nb_alleles(int l) const {
  if (l < 0 || l >= nb_loci()) return 0;
  return loci[static_cast<std::size_t>(l)]->size();
}

int TAlleleDB::find_locus(const std::string& locus_name) const {
  for (int i = 0; i < nb_loci(); ++i)
    if (loci[static_cast<std::size_t>(i)]->name == locus_name) return i;
  return -1;
}

TAllele* TAlleleDB::operator()(const int& locus, const int& allele) const {
  if (static_cast<unsigned>(locus) >= static_cast<unsigned>(nb_loci())) return nullptr;
  const TLocus& l = *loci[static_cast<std::size_t>(locus)];
  if (static_cast<unsigned>(allele) >= static_cast<unsigned>(l.size())) return nullptr;
  return l.alleles[static_cast<std::size_t>(allele)].get();
}

TAllele* TAlleleDB::operator()(const int& locus, const std::string& allele_name) const {
  if (static_cast<unsigned>(locus) >= static_cast<unsigned>(nb_loci())) return nullptr;
  for (const auto& a : loci[static_cast<std::size_t>(locus)]->alleles)
    if (same_name(a->name, allele_name)) return a.get();
  return nullptr;
}

TAllele* TAlleleDB::operator()(const std::string& locus_name, const std::string& allele_name) const {
  return (*this)(find_locus(locus_name), allele_name);
}

TAllele* TAlleleDB::operator()(const std::string& locus_name, const int& allele) const {
  return (*this)(find_locus(locus_name), allele);
}

void TAlleleDB::destroy() {
  loci.clear();
  blank_allele_inserted = 0;
}

std::ostream& operator<<(std::ostream& os, TAlleleDB& db) {
  int rows = 0;
  for (auto& l : db.loci) {
    std::size_t longest = 0;
    for (const auto& a : l->alleles) longest = std::max(longest, a->name.size());
    l->print_width = static_cast<int>(longest) + 1;
    rows = std::max(rows, l->size());
  }
  for (int r = 0; r < rows; ++r) {
    for (auto& l : db.loci) {
      if (r < l->size()) {
        const TAllele& a = *l->allele(r);
        os << std::right << std::setw(l->print_width) << a.name << std::setw(4)
           << static_cast<int>(100.0f * a.frequency) << "%";
      } else {
        os << std::setw(l->print_width) << " " << std::setw(4) << " " << " ";
      }
      os << "|";
    }
    os << std::endl;
  }
  return os;
}
