/*
 * Reads haplotype definitions from project text, keeps them in a list with an index by identifier,
 * and ties them to the rows of a distance matrix. open() takes a copy of the profile, empties the
 * list and lets get_settings() pass each keyword to read_id_content(). The list text comes from
 * braces in the same stream or from an external file, and both end in read_haplotype(), which
 * checks each data text against the profile's data type. So the profile has to be set before the
 * list is read. The list and its index share the same objects and must be filled and emptied
 * together.
 */
#include "engine/data/haplodef.h"

#include <cctype>
#include <limits>

#include "engine/core/distmat.h"
#include "engine/core/errors.h"
#include "engine/core/lexical.h"
#include "engine/core/settings.h"
#include "engine/data/allele_db.h"
#include "engine/data/sample_readers.h"
#include "platform/input_text.h"

namespace {

constexpr auto kWholeLine = std::numeric_limits<std::streamsize>::max();
const char* const kReadId = "Haplo_DB::read_id_content()";
const char* const kReadHaplotype = "Haplo_DB::read_haplotype()";

bool is_alnum(int c) { return c != EOF && std::isalnum(static_cast<unsigned char>(c)); }
bool is_graph(int c) { return c != EOF && std::isgraph(static_cast<unsigned char>(c)); }

// The separator and the missing-data character are accepted before the type is looked at, so they
// are valid in DNA, RFLP and microsatellite data alike. c is the value from istream::get(), 0 to
// 255 or EOF, hence the casts of the profile's characters to unsigned char.
bool is_data_char(int type, int c, const ProfileSettings& p) {
  if (c == EOF) return false;
  if (c == static_cast<unsigned char>(p.LocusSeparator) || c == static_cast<unsigned char>(p.MissingData)) return true;
  switch (type) {
    case DNA: return std::isalpha(static_cast<unsigned char>(c)) || c == '-';
    case RFLP: return c == '0' || c == '1' || c == '-';
    case MICROSAT: return std::isdigit(static_cast<unsigned char>(c)) != 0;
    default: return false;
  }
}

Msg type_error(int type) {
  switch (type) {
    case DNA: return Msg::invalid_dna_data;
    case RFLP: return Msg::invalid_rflp_data;
    default: return Msg::invalid_microsat_data;
  }
}

}  // namespace

// The copy constructor goes through this operator and append() stores such a copy, so a new field
// has to be added here or it is lost when a definition enters the list.
HaploDef& HaploDef::operator=(const HaploDef& other) {
  if (&other == this) return *this;
  id = other.id;
  matrix_index = other.matrix_index;
  data = other.data;
  total_count = other.total_count;
  alleles = other.alleles;
  return *this;
}

// Returns 1 when the text was accepted and 0 when not. The three checked types are read character
// by character and the line end is consumed with them.
int HaploDef::read_data(std::istream& in, ProfileSettings& p) {
  const int type = p.DataType;
  if (type == DNA || type == RFLP || type == MICROSAT) {
    data.clear();
    bool comment = false;
    for (;;) {
      const int c = in.get();
      if (in.fail()) {
        // The end of the input ends the last line like a line end.
        if (!data.empty()) break;
        if (type == MICROSAT) E.error(ERROR, "HaploDef::read_data()", Msg::invalid_microsat_data);
        return 0;
      }
      if (is_data_char(type, c, p)) {
        if (!comment) data += static_cast<char>(c);
        continue;
      }
      if (c == '#') {
        comment = true;
        continue;
      }
      if (c == '\n') break;
      // Blanks inside the data are dropped, so "AC GT" is stored as "ACGT". A blank that is itself
      // the separator or the missing-data character was already kept above.
      if (c == ' ') continue;
      E.error(ERROR, "HaploDef::read_data()", type_error(type));
      return 0;
    }
    if (data.empty()) return 0;
    // Grown a character at a time, the text may hold twice its length: a project holds many.
    // (shrink_to_fit would swallow a failed allocation.)
    if (data.capacity() > data.size()) std::string(data).swap(data);
  } else if (type == STANDARD) {
    // Standard data is taken as the rest of the line without a check, inner blanks included,
    // because alleles of this type may be arbitrary text.
    std::getline(in, data);
  } else if (type == FREQUENCY) {
    // Frequency data has no text of its own: the identifier is the whole definition, and an empty
    // data text is a success here.
    skip_comments(in);
  }
  if (!data.empty() && data.back() == ' ') {
    // Trailing blanks and tabs go when the text ends in a blank: "A B  " becomes "A B". A text of
    // nothing but blanks keeps one character, so it does not turn into a definition without data.
    const auto last = data.find_last_not_of(" \t");
    data.resize(last == std::string::npos ? 1 : last + 1);
  }
  return 1;
}

// Each call registers each allele in db with this n and count, but the definition's own allele
// vector is filled only once. That allows a call per sample for the same definition. With
// separator 0 each character is a locus; otherwise "12,7" split at ',' gives "12" at locus 0 and
// "7" at locus 1.
void HaploDef::build_haplovect(TAlleleDB* db, const char& separator, int n, float count) {
  if (!db) return;
  if (alleles.empty()) alleles.use_allele_db(db);
  if (separator == 0) {
    alleles.reserve(data.size());
    for (std::size_t p = 0; p < data.size(); ++p) {
      const int locus = static_cast<int>(p);
      const int index = db->InsertAllPos(locus, std::string(1, data[p]), count, n);
      // On a later call the vector already has its full length, so the allele is only counted in
      // db and not appended again.
      if (alleles.size() < data.size()) alleles.push_back_index(*db, locus, index);
    }
    return;
  }
  alleles.reserve(static_cast<std::size_t>(sample_readers::count_loci(data, separator)));
  int k = 0;
  std::size_t start = 0;
  while (start <= data.size()) {
    std::size_t end = data.find(separator, start);
    if (end == std::string::npos) end = data.size();
    // An empty piece takes no locus number: "A,,B" gives A at locus 0 and B at locus 1, and a
    // separator at either end adds nothing.
    if (end > start) {
      const int index = db->InsertAllPos(k, data.substr(start, end - start), count, n);
      if (alleles.size() < static_cast<std::size_t>(k) + 1) alleles.push_back_index(*db, k, index);
      ++k;
    }
    start = end + 1;
  }
}

std::ostream& operator<<(std::ostream& os, const HaploDef& h) {
  if (!h.data.empty())
    os << h.id << "\t" << h.data;
  else
    os << " " << h.id;
  return os;
}

void Print(HaploDef& h, void* os) {
  auto& out = *static_cast<std::ostream*>(os);
  out << h << std::endl;
}

HaploDef* Haplo_DB::append(const HaploDef& h) {
  // The vector holds pointers, so its growth moves those and not the definitions, and the
  // addresses kept in by_id_ and by callers stay good.
  list_.push_back(std::make_unique<HaploDef>(h));
  HaploDef* added = list_.back().get();
  by_id_.emplace(added->id, added);
  return added;
}

// by_id_ points into the objects of list_, so emptying one without the other would leave dangling
// pointers. The list name and the profile are kept.
void Haplo_DB::clear() {
  list_.clear();
  by_id_.clear();
}

// A linear scan from the back. The data text has no index because rm_separators() and
// convert_dna_upper() change it in place.
HaploDef* Haplo_DB::find(const std::string& s) {
  for (auto it = list_.rbegin(); it != list_.rend(); ++it)
    if ((*it)->data == s) return it->get();
  return nullptr;
}

HaploDef* Haplo_DB::find_id(const std::string& id) {
  const auto it = by_id_.find(id);
  return it != by_id_.end() ? it->second : nullptr;
}

void Haplo_DB::reset() {
  hapl_list_name_.clear();
  clear();
}

// After this the locus borders are gone, so a later build_haplovect() can only split the text one
// character per locus, with separator 0.
void Haplo_DB::rm_separators(const char separator) {
  for (auto& h : list_) std::erase(h->data, separator);
}

// Works on the plain a to z range and not through toupper(), so the result does not depend on the
// locale.
void upper_case_letters(std::string& text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

void Haplo_DB::convert_dna_upper() {
  for (auto& h : list_) upper_case_letters(h->data);
}

// Profile keywords met in the section act on the copy taken here and leave the caller's p as it
// was.
int Haplo_DB::open(std::istream& in, const ProfileSettings& p) {
  profile_ = p;
  clear();
  return get_settings(in);
}

int Haplo_DB::get_settings(std::istream& in) {
  std::string keyword;
  while (get_next_ident(in, keyword)) {
    if (!is_identifier(keyword)) {
      E.error(WARNING, "Haplo_DB::get_settings(ifstream& ifs)", Msg::invalid_keyword_in_haplotype_definition);
      return 0;
    }
    if (!read_id_content(in, keyword)) {
      E.error(WARNING, "Haplo_DB::get_settings(ifstream& ifs)", Msg::invalid_keyword_in_haplotype_definition);
      // A keyword that failed halfway may have added definitions already; the list is emptied so
      // that a partial one is not used.
      clear();
      return 0;
    }
  }
  return 1;
}

// The two list keywords are tried first and the rest is offered to the profile; only what the
// profile refuses too is reported as invalid.
int Haplo_DB::read_id_content(std::istream& in, std::string keyword) {
  if (keyword == "hapllistname") {
    std::string name;
    if (!get_qstring(in, name)) {
      E.error(ERROR, kReadId, Msg::hapl_list_name_missing);
      return 0;
    }
    hapl_list_name_ = name;
    return 1;
  }
  if (keyword == "hapllist") return read_hapl_list(in);
  if (profile_.read_profile_id_content(in, keyword)) return 1;
  E.error(WARNING, kReadId, Msg::invalid_keyword_in_haplotype_definition);
  return 0;
}

// The first visible character that does not start a comment decides the form: a letter or digit
// begins the word EXTERN and a file name, '{' begins a list in place, and anything else is an
// error.
int Haplo_DB::read_hapl_list(std::istream& in) {
  int c;
  for (;;) {
    c = in.get();
    if (in.fail()) return 0;
    if (c == '#') {
      in.ignore(kWholeLine, '\n');
      continue;
    }
    if (is_graph(c)) break;
  }
  if (is_alnum(c)) {
    // The character was read only to choose the form; it goes back so that get_qstring() sees the
    // whole word.
    in.putback(static_cast<char>(c));
    std::string word;
    if (!get_qstring(in, word) || to_upper_copy(word) != "EXTERN") {
      E.error(ERROR, kReadId, Msg::hapl_list_keyword_invalid);
      return 0;
    }
    std::string name;
    if (!get_qstring(in, name)) {
      // A list announced as external without a file would read as empty.
      E.error(ERROR, kReadId, Msg::external_haplotype_file_unopenable);
      return 0;
    }
    E.error(INFO, kReadId, Msg::reading_external_haplotype_list);
    // A name that still carries its quotes loses its first and last character; the size test keeps
    // a lone quote from making the length wrap below zero.
    if (name.find('"') != std::string::npos) name = name.size() >= 2 ? name.substr(1, name.size() - 2) : "";
    platform::InputText file(current_directory() + name);
    if (!file.is_open() || file.fail()) {
      E.error(ERROR, kReadId, Msg::external_haplotype_file_unopenable);
      return 0;
    }
    if (read_haplotype(file)) return 1;
    E.error(ERROR, kReadId, Msg::external_haplotype_file_unreadable);
    return 0;
  }
  if (c == '{') {
    if (!read_haplotype(in)) {
      E.error(ERROR, kReadId, Msg::haplotype_list_unreadable);
      return 0;
    }
    // read_haplotype() ends successfully as soon as no further identifier can be read, whatever
    // the cause. Only the closing brace found here shows that the list really ended.
    const int close = in.get();
    if (in.fail() || close != '}') {
      if (!in.fail()) in.putback(static_cast<char>(close));
      E.error(ERROR, kReadId, Msg::hapl_list_braces_missing);
      return 0;
    }
    return 1;
  }
  E.error(ERROR, kReadId, Msg::hapl_list_braces_missing);
  return 0;
}

// Reads an identifier and its data per round until no identifier follows, so an empty list is a
// success. append() itself would accept a repeated identifier; it is refused here.
int Haplo_DB::read_haplotype(std::istream& in) {
  for (;;) {
    skip_comments(in);
    HaploDef h;
    if (!get_qstring(in, h.id)) return 1;
    const std::string where = std::string("Haplo_DB::read_haplotype() (\"") + h.id + "\")";
    if (by_id_.count(h.id)) {
      clear();
      E.error(ERROR, where, Msg::haplotype_already_defined);
      return 0;
    }
    if (test_end_of_line(in)) {
      E.error(ERROR, where, Msg::missing_haplotype_data);
      return 0;
    }
    if (!h.read_data(in, profile_)) {
      E.error(ERROR, kReadHaplotype, Msg::haplotype_data_unreadable);
      clear();
      return 0;
    }
    append(h);
  }
}

// The match is by name and uneven: a label without a definition is only warned about, while a
// definition without a label fails. Definitions A and B with labels B, A, X get rows 1 and 0, one
// unknown label is counted and the result is 1; with definitions A, B, C the result is 0.
int Haplo_DB::associate_with1(const DistMat& m) {
  // Cleared first so that a row from an earlier matrix cannot hide a definition that this one does
  // not name.
  for (auto& h : list_) h->matrix_index = -1;
  if (!m.has_labels()) {
    E.error(WARNING, "Haplo_DB::associate_with1()", Msg::no_matrix_labels);
    return 0;
  }
  int unknown = 0;
  for (int i = 0; i < m.label_count(); ++i) {
    if (HaploDef* h = find_id(m.label(i))) {
      h->matrix_index = i;
    } else {
      E.error(WARNING, "Haplo_DB::associate_with1()", Msg::unknown_haplotype_in_matrix);
      ++unknown;
    }
  }
  for (auto& h : list_)
    if (h->matrix_index < 0) {
      E.error(ERROR, "Haplo_DB::associate_with1()", Msg::haplotype_without_matrix_label);
      return 0;
    }
  if (unknown > 0 && _ZOS_) {
    *_ZOS_ << "      During the association of the Distance matrix LABELS and \n"
           << "      the Haplotypes, " << unknown << " LABELS where found\n"
           << "      that correspond to no Haplotype in the sample.\n"
           << "      To be shure that there is no error in the data input file\n"
           << "      check if all LABELS or Haplotype names are valid." << std::endl;
  }
  return 1;
}

int Haplo_DB::associate_with2(const DistMat& m) {
  // Without labels only the order ties rows to definitions, so the sizes must agree. A matrix with
  // a nonzero constant_mode is exempt from that.
  if (size() != m.label_count() && m.constant_mode == 0) {
    E.error(ERROR, "Haplo_DB::associate_with2()", Msg::invalid_matrix_size);
    return 0;
  }
  int i = 0;
  for (auto& h : list_) h->matrix_index = i++;
  return 1;
}

// Writes the definitions as a project section that starts with its heading, and nothing at all for
// an empty list.
std::ostream& operator<<(std::ostream& os, Haplo_DB& db) {
  if (db.size() == 0) return os;
  os << "\n\t[[HaplotypeDefinition]]\n\n";
  os << "\t\tHaplListName=";
  if (db.hapl_list_name() != "UNKNOWN")
    os << "\"" << db.hapl_list_name() << "\"\n";
  else
    os << "\"generated by zorvan\"" << std::endl;
  os << "\t\tHaplList={\n";
  for (int i = 0; i < db.size(); ++i) Print(db[i], &os);
  os << "\t\t}\n" << std::endl;
  return os;
}
