#pragma once
// Haplotype definitions and the project's list of them ([[HaplotypeDefinition]]).
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/profile.h"
#include "engine/data/compact_alleles.h"

class TAllele;
class TAlleleDB;
class DistMat;

class HaploDef {
public:
  HaploDef() = default;
  HaploDef(const HaploDef& other) { *this = other; }
  HaploDef& operator=(const HaploDef& other);
  ~HaploDef() = default;

  // The data text from the current position to the line end, checked by p's data type.
  int read_data(std::istream& in, ProfileSettings& p);
  // Splits the data into one allele per locus and registers them in db.
  void build_haplovect(TAlleleDB* db, const char& separator, int n, float count);

  CompactAlleles alleles;  // one per locus, not owned
  int matrix_index = -1;
  std::string id;
  std::string data;
  int total_count = 0;
};

// Letters a to z become A to Z; nothing else changes.
void upper_case_letters(std::string& text);

// id, a tab and the data; a blank and the id when there is no data. No line end.
std::ostream& operator<<(std::ostream& os, const HaploDef& h);
// operator<< on the stream os, then a line end.
void Print(HaploDef& h, void* os);

class Haplo_DB {
public:
  explicit Haplo_DB(std::string name = std::string()) : hapl_list_name_(std::move(name)) {}
  Haplo_DB(const Haplo_DB&) = delete;
  Haplo_DB& operator=(const Haplo_DB&) = delete;
  ~Haplo_DB() = default;

  int open(std::istream& in, const ProfileSettings& p);
  int get_settings(std::istream& in);
  int read_id_content(std::istream& in, std::string keyword);
  int read_haplotype(std::istream& in);

  // Each definition gets the matrix row whose label is its identifier.
  int associate_with1(const DistMat& m);
  // The definitions get the rows in list order.
  int associate_with2(const DistMat& m);
  // The last definition whose data text equals s; null when none.
  HaploDef* find(const std::string& s);
  // The first definition with that identifier; null when none.
  HaploDef* find_id(const std::string& id);
  void reset();
  void rm_separators(const char separator);
  // Upper-cases the data of every definition, also of those no sample uses (DNA projects).
  void convert_dna_upper();

  // Appends a copy; the list owns it and the pointer stays valid until the list is emptied.
  HaploDef* append(const HaploDef& h);
  // Deletes every definition.
  void clear();
  int size() const { return static_cast<int>(list_.size()); }
  HaploDef& operator[](int i) { return *list_[static_cast<std::size_t>(i)]; }
  const HaploDef& operator[](int i) const { return *list_[static_cast<std::size_t>(i)]; }

  ProfileSettings& profile() { return profile_; }
  const ProfileSettings& profile() const { return profile_; }
  const std::string& hapl_list_name() const { return hapl_list_name_; }
  void set_hapl_list_name(std::string n) { hapl_list_name_ = std::move(n); }

private:
  int read_hapl_list(std::istream& in);

  ProfileSettings profile_;
  std::string hapl_list_name_;
  std::vector<std::unique_ptr<HaploDef>> list_;
  // Identifier to the first definition bearing it; identifiers do not change once listed.
  std::unordered_map<std::string, HaploDef*> by_id_;
};

std::ostream& operator<<(std::ostream& os, Haplo_DB& db);
