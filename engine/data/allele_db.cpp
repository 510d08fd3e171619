/*
 * Keeps the alleles of each locus at fixed addresses and finds them by index or by name. The
 * insert functions pick or append a locus, then search its alleles: a known name has the count
 * added to its frequency, a new one is appended. TLocus changes its storage as it grows, and size_
 * alone tells which layout more_ points to, so the two must change together. Locus names of the
 * form "Locus 12" are held as numbers, others as ids of shared text. Lookups return null for
 * anything not found.
 */
#include "engine/data/allele_db.h"

#include <algorithm>
#include <charconv>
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

struct TLocus::Pair {
  static void* operator new(std::size_t size) { return pooled_new<Pair>(size); }
  static void operator delete(void* p, std::size_t size) noexcept { pooled_delete<Pair>(p, size); }
  TAllele alleles[kPaired - kInPlace];
};

struct TLocus::Spill {
  // The block of the third and fourth alleles is taken over whole, so they keep their addresses.
  // The later alleles are held by pointer because the vector moves its elements when it grows.
  std::unique_ptr<Pair> pair;
  std::vector<std::unique_ptr<TAllele>> rest;
};

// Needs i < size_, as no bound is checked. With five alleles, index 3 is alleles[1] of the pair
// inside the Spill and index 4 is rest[0]; with four, index 3 is read from the Pair directly.
TAllele* TLocus::slot(std::uint32_t i) {
  if (i < kInPlace) return &in_place_[i];
  if (size_ <= kPaired) return &static_cast<Pair*>(more_)->alleles[i - kInPlace];
  Spill& spill = *static_cast<Spill*>(more_);
  if (i < kPaired) return &spill.pair->alleles[i - kInPlace];
  return spill.rest[i - kPaired].get();
}

TAllele* TLocus::push_back(const TAllele& a) {
  const std::uint32_t i = size_;
  // The storage changes at two sizes: the third allele brings a Pair, and the fifth wraps that
  // Pair in a Spill. At other sizes more_ already has the right type.
  if (i == kInPlace) {
    more_ = new Pair;
  } else if (i == kPaired) {
    auto spill = std::make_unique<Spill>();
    spill->pair.reset(static_cast<Pair*>(more_));
    more_ = spill.release();
  }
  if (i >= kPaired) {
    auto& rest = static_cast<Spill*>(more_)->rest;
    rest.push_back(std::make_unique<TAllele>(a));
    ++size_;
    return rest.back().get();
  }
  // Before size_ changes, slot(i) still reads the layout i belongs to.
  TAllele* place = i < kInPlace ? &in_place_[i] : &static_cast<Pair*>(more_)->alleles[i - kInPlace];
  *place = a;
  ++size_;
  return place;
}

void TLocus::clear() noexcept {
  // more_ is untyped, so size_ must still hold the old count here to choose the type to delete.
  if (size_ > kPaired)
    delete static_cast<Spill*>(more_);
  else if (size_ > kInPlace)
    delete static_cast<Pair*>(more_);
  more_ = nullptr;
  for (TAllele& a : in_place_) a = TAllele();
  size_ = 0;
}

std::unique_ptr<TLocus> TLocus::numbered(int index) {
  auto locus = std::make_unique<TLocus>();
  // A non-negative int leaves the top bit free for the flag. A negative index would already have
  // that bit set, so its name is kept as shared text, such as "Locus -1".
  if (index >= 0)
    locus->name_ = kGeneratedName | static_cast<std::uint32_t>(index);
  else
    locus->name_ = SharedName("Locus " + std::to_string(index)).id();
  return locus;
}

void TLocus::set_name(const std::string& n) {
  // A name of the generated form is held as its number, so both forms compare alike.
  constexpr std::string_view prefix = "Locus ";
  const std::string_view digits = std::string_view(n).substr(std::min(n.size(), prefix.size()));
  // Only text that name() would give back unchanged may become a number. "Locus 07" stays text
  // because 7 would print as "Locus 7", and the limit of ten digits keeps stoull within its range.
  if (n.starts_with(prefix) && !digits.empty() && digits.size() <= 10 &&
      (digits[0] != '0' || digits.size() == 1) &&
      std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    const unsigned long long v = std::stoull(std::string(digits));
    // 2147483647 is the largest number that fits beside the flag; "Locus 2147483648" is kept as
    // text.
    if (v < kGeneratedName) {
      name_ = kGeneratedName | static_cast<std::uint32_t>(v);
      return;
    }
  }
  name_ = SharedName(n).id();
}

std::string TLocus::name() const {
  if (name_ & kGeneratedName) return "Locus " + std::to_string(name_ & ~kGeneratedName);
  return SharedName::from_id(name_).str();
}

bool TLocus::has_name(std::string_view n) const {
  if (!(name_ & kGeneratedName)) return SharedName::from_id(name_).str() == n;
  // The six characters of the prefix and at most ten digits fill the 16 exactly. to_chars writes
  // no terminator, so the length comes from the end it returns.
  char text[16] = "Locus ";
  const auto end = std::to_chars(text + 6, text + sizeof text, name_ & ~kGeneratedName).ptr;
  return std::string_view(text, static_cast<std::size_t>(end - text)) == n;
}

int TLocus::print_width() const {
  std::size_t longest = 0;
  for (int i = 0; i < size(); ++i) longest = std::max(longest, allele(i)->name.size());
  // The extra column separates neighbouring loci; a locus without alleles gets width 1.
  return static_cast<int>(longest) + 1;
}

TLocus& TLocus::operator=(const TLocus& other) {
  if (this == &other) return *this;
  name_ = other.name_;
  // The old alleles go first, so that push_back starts again from the in-place slots. In the copy
  // constructor the members already have their defaults, and clear() finds nothing to delete.
  clear();
  for (int i = 0; i < other.size(); ++i) push_back(*other.allele(i));
  if (!other.empty() && _ZOS_ != nullptr)
    *_ZOS_ << "\t\t\tOperator in this case should never be called." << std::endl;
  return *this;
}

TAlleleDB& TAlleleDB::operator=(const TAlleleDB& other) {
  if (this == &other) return *this;
  loci.clear();
  // The copies live at new addresses, so an allele pointer from the source never equals one from
  // this data base, even when the names match.
  for (const auto& l : other.loci) loci.push_back(std::make_unique<TLocus>(*l));
  blank_allele_inserted = other.blank_allele_inserted;
  return *this;
}

namespace {

// Returns the allele's index within the locus. Inserting "A" with 0.25 twice into an empty locus
// returns 0 both times and leaves one allele of frequency 0.5. The search is linear, and a count
// of 0 merely registers the name.
int insert_into(TLocus& locus, const std::string& name, float count, int locus_index) {
  const SharedName wanted(name);
  for (int i = 0; i < locus.size(); ++i) {
    TAllele* a = locus.allele(i);
    if (a->name == wanted) {
      a->frequency += count;
      return i;
    }
  }
  TAllele added;
  added.name = wanted;
  added.frequency = count;
  added.locus = locus_index;
  locus.push_back(added);
  return locus.size() - 1;
}

}  // namespace

int TAlleleDB::InsertAllPos(const int& locus, const std::string& name, float count) {
  int pos = locus;
  if (locus < 0 || locus >= nb_loci()) {
    // Exactly one locus is appended, whatever the index asked for.
    loci.push_back(TLocus::numbered(locus));
    pos = nb_loci() - 1;
  }
  // The allele records the index asked for, not the position used. With three loci, index 7
  // appends a locus at position 3 that is named "Locus 7", and its allele has locus = 7. The two
  // agree when loci are first inserted in order from 0.
  return insert_into(*loci[static_cast<std::size_t>(pos)], name, count, locus);
}

int TAlleleDB::InsertAllPos(const int& locus, const std::string& name, float& count, const int&) {
  // The count is read but not changed, and the last argument is ignored.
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

// A linear search in which the first of several loci with the same name wins.
int TAlleleDB::find_locus(const std::string& locus_name) const {
  for (int i = 0; i < nb_loci(); ++i)
    if (loci[static_cast<std::size_t>(i)]->has_name(locus_name)) return i;
  return -1;
}

TAllele* TAlleleDB::operator()(const int& locus, const int& allele) const {
  // The cast turns a negative index into a very large one, so one comparison covers both ends.
  // This is also how the -1 of find_locus() ends as null in the overloads that take a locus name.
  if (static_cast<unsigned>(locus) >= static_cast<unsigned>(nb_loci())) return nullptr;
  TLocus& l = *loci[static_cast<std::size_t>(locus)];
  if (static_cast<unsigned>(allele) >= static_cast<unsigned>(l.size())) return nullptr;
  return l.allele(allele);
}

TAllele* TAlleleDB::operator()(const int& locus, const std::string& allele_name) const {
  if (static_cast<unsigned>(locus) >= static_cast<unsigned>(nb_loci())) return nullptr;
  TLocus& l = *loci[static_cast<std::size_t>(locus)];
  // By text: a lookup adds no name to the shared ones.
  for (int i = 0; i < l.size(); ++i)
    if (l.allele(i)->name == allele_name) return l.allele(i);
  return nullptr;
}

TAllele* TAlleleDB::operator()(const std::string& locus_name, const std::string& allele_name) const {
  return (*this)(find_locus(locus_name), allele_name);
}

TAllele* TAlleleDB::operator()(const std::string& locus_name, const int& allele) const {
  return (*this)(find_locus(locus_name), allele);
}

void TAlleleDB::destroy() {
  // Allele and locus pointers taken earlier are invalid after this.
  loci.clear();
  blank_allele_inserted = 0;
}

std::ostream& operator<<(std::ostream& os, TAlleleDB& db) {
  // The first pass finds each column's width and the longest locus, because a row prints all loci
  // side by side.
  int rows = 0;
  std::vector<int> widths;
  widths.reserve(db.loci.size());
  for (const auto& l : db.loci) {
    widths.push_back(l->print_width());
    rows = std::max(rows, l->size());
  }
  for (int r = 0; r < rows; ++r) {
    for (std::size_t k = 0; k < db.loci.size(); ++k) {
      const TLocus& l = *db.loci[k];
      if (r < l.size()) {
        const TAllele& a = *l.allele(r);
        // The percentage is cut, not rounded: a frequency of 0.256 prints as 25.
        os << std::right << std::setw(widths[k]) << a.name << std::setw(4) << static_cast<int>(100.0f * a.frequency)
           << "%";
      } else {
        // The filler is as wide as a name, its percentage and the "%", which keeps the bars
        // aligned below loci that have run out of alleles.
        os << std::setw(widths[k]) << " " << std::setw(4) << " " << " ";
      }
      os << "|";
    }
    os << std::endl;
  }
  return os;
}
