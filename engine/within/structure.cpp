/*
 * Parses the description of how samples are grouped, keeps it as groups of pointers to existing
 * samples, and can check and print it. The open path resets the object and feeds keywords one by
 * one to read_id_content, which passes group blocks to read_group; samples must have been read
 * before, as names are looked up there. The explore path parses similar text without any samples
 * and copies the group names to a file. Both paths count finished groups in the static
 * current_group and compare it with nb_groups at the end.
 */
#include "engine/within/structure.h"

#include <cctype>
#include <fstream>
#include <new>
#include <unordered_map>

#include "engine/core/errors.h"
#include "engine/core/lexical.h"
#include "engine/data/population.h"
#include "engine/within/samples.h"

// Number of groups completed by the running parse, and so the index of the next one. All Structure
// objects share it, so parses must follow one another and not overlap; open and explore start it
// at 0.
int Structure::current_group = 0;

namespace {

const char* const kReadContent = "Structure::read_id_content()";
const char* const kExploreContent = "Structure::explore_content()";
const char* const kExplore = "Structure::explore(ifstream& ifs)";

std::string group_text(const char* function, int group) {
  return std::string(function) + " (group#" + std::to_string(group) + ")";
}

// Drops everything up to and including the next "{"; false when the input ends first.
bool skip_to_opening_brace(std::istream& ifs) {
  // Whatever stands before the brace, such as an equals sign, is dropped without a check.
  for (;;) {
    const int c = ifs.get();
    if (ifs.fail()) return false;
    if (c == '{') return true;
  }
}

// After a name that could not be read: true at the "}" that closes the group.
bool at_closing_brace(std::istream& ifs) {
  // Skips blanks and punctuation up to the brace. A letter or digit means that the list goes on
  // with something that is no readable name, and that character has been consumed.
  for (;;) {
    const int c = ifs.get();
    if (ifs.fail()) return false;
    if (c == '}') return true;
    if (std::isalnum(static_cast<unsigned char>(c))) return false;
  }
}

}  // namespace

// With null the old profile stays and the group count becomes 0.
void Structure::initialize(ProfileSettings* p) {
  if (p != nullptr) profile_ = *p;
  listed_count = 0;
  nb_groups = p != nullptr ? p->NbGroups : 0;
  groups.clear();
  groups.shrink_to_fit();
  group_sizes.clear();
  group_sizes.shrink_to_fit();
}

// Forgets the pointers without deleting the populations, which belong to Samples. The static
// current_group is left alone, so callers that need it at 0 set it themselves.
void Structure::reset() {
  for (auto& g : groups) g.populations.clear();
  initialize(nullptr);
}

// The declared count and the allocated groups can differ, for instance when NbGroups was read but
// no group followed. Loops over groups use the smaller number to stay inside the array.
int Structure::group_count() const {
  const int allocated = static_cast<int>(groups.size());
  return nb_groups < allocated ? nb_groups : allocated;
}

// NbGroups has to precede the first Group in the text.
int Structure::open(std::istream& ifs, ProfileSettings& p, Samples& s) {
  reset();
  initialize(nullptr);
  // Assigned after initialize(nullptr), so nb_groups starts at 0 and comes from the text and not
  // from the NbGroups of p.
  profile_ = p;
  current_group = 0;

  std::string keyword;
  while (get_next_ident(ifs, keyword)) {
    if (!is_identifier(keyword)) {
      E.error(ERROR, "Structure::open()", Msg::invalid_keyword_in_structure);
      return 0;
    }
    if (!read_id_content(ifs, s, keyword)) {
      // Drops groups filled before the failing keyword, so no partial structure remains.
      reset();
      initialize(nullptr);
      E.error(ERROR, "Structure::open() (\"" + keyword + "\")", Msg::keyword_value_invalid);
      return 0;
    }
  }
  // Declaring 3 groups and giving 2 ends here, as does a later NbGroups that no longer matches the
  // groups read.
  if (current_group != nb_groups) {
    E.error(ERROR, "Structure::open()", Msg::structure_nb_groups_invalid);
    return 0;
  }
  // A NbGroups that came after the first group may have lowered the count.
  if (static_cast<int>(groups.size()) > nb_groups) {
    // Only unfilled places are cut, since current_group equals nb_groups by now. Declaring 5,
    // giving 2 groups and then declaring 2 shrinks the arrays from 5 to 2.
    groups.resize(static_cast<std::size_t>(nb_groups));
    group_sizes.resize(static_cast<std::size_t>(nb_groups));
  }
  return 1;
}

int Structure::read_extern_name(std::istream& ifs) {
  std::string file = "EXTERN";
  if (get_qstring(ifs, file)) {
    // Removes the first and last character when the text still contains quotes: a quoted a.txt is
    // 7 characters long and loses the outer two. A lone quote becomes an empty name.
    if (file.find('"') != std::string::npos) file = file.size() >= 2 ? file.substr(1, file.size() - 2) : "";
    std::ifstream ext(file);
    if (!ext.is_open()) {
      E.error(ERROR, kReadContent, Msg::external_structure_file_unopenable);
      return 0;
    }
    if (_ZOS_ != nullptr) *_ZOS_ << "\t\tMust read External AMOVA Group file...\n";
  }
  structure_name = file;
  return 1;
}

// Reads one braced list of sample names into the group at current_group. The groups hold plain
// pointers, so the Samples object must outlive them and must not be cleared or read again
// meanwhile.
int Structure::read_group(std::istream& ifs, Samples& s) {
  if (nb_groups == 0) {
    E.error(ERROR, kReadContent, Msg::unknown_number_of_groups);
    return 0;
  }
  // The first group fixes the array sizes; a later NbGroups changes nb_groups but not the arrays.
  if (current_group == 0) {
    groups.assign(static_cast<std::size_t>(nb_groups), TGroup());
    group_sizes.assign(static_cast<std::size_t>(nb_groups), 0);
  }
  // The arrays keep the size of the first group's NbGroups.
  if (current_group >= nb_groups || current_group >= static_cast<int>(groups.size())) {
    reset();
    E.error(ERROR, kReadContent, Msg::too_many_groups);
    return 0;
  }
  if (!skip_to_opening_brace(ifs)) {
    E.error(ERROR, group_text(kReadContent, current_group + 1), Msg::group_opening_brace_missing);
    return 0;
  }
  const auto g = static_cast<std::size_t>(current_group);
  group_sizes[g] = 0;
  for (;;) {
    std::string name;
    // Failing to read a name is the normal end of the list; the closing brace tells it from an
    // error. Only then is the group counted.
    if (!get_qstring(ifs, name)) {
      if (at_closing_brace(ifs)) {
        ++current_group;
        return 1;
      }
      E.error(ERROR, group_text(kReadContent, current_group + 1), Msg::group_closing_brace_missing);
      return 0;
    }
    // A name that occurs twice is accepted here; check_samples finds such repeats.
    Population* pop = s.find(name);
    if (pop == nullptr) {
      E.error(ERROR, std::string(kReadContent) + " (\"" + name + "\")", Msg::unknown_sample_name);
      reset();
      current_group = 0;
      return 0;
    }
    groups[g].populations.push_back(pop);
    ++group_sizes[g];
    ++listed_count;
  }
}

// Handles the structure's own keywords first and offers the rest to the profile, so a word is
// invalid only when both refuse it. Returns 0 after reporting.
int Structure::read_id_content(std::istream& ifs, Samples& s, std::string keyword) {
  if (keyword == "structurename") {
    std::string text;
    if (!get_qstring(ifs, text)) {
      E.error(ERROR, kReadContent, Msg::structure_name_invalid);
      return 0;
    }
    if (text == "EXTERN") return read_extern_name(ifs);
    structure_name = text;
    return 1;
  }
  if (keyword == "nbgroups") {
    // Read into a local, so a bad value leaves nb_groups unchanged. Zero is accepted, but a Group
    // after it is refused.
    int n = 0;
    if (!(ifs >> n) || n < 0 || n > 1000) {
      E.error(ERROR, kReadContent, Msg::structure_nb_groups_invalid);
      return 0;
    }
    nb_groups = n;
    return 1;
  }
  if (keyword == "distmatlabel") {
    std::string text;
    if (!get_qstring(ifs, text)) {
      E.error(ERROR, kReadContent, Msg::dist_mat_label_invalid);
      return 0;
    }
    profile_.DistMatLabel = text;
    return 1;
  }
  if (keyword == "group") return read_group(ifs, s);
  if (profile_.read_profile_id_content(ifs, keyword)) return 1;
  E.error(ERROR, kReadContent, Msg::invalid_keyword_in_structure);
  return 0;
}

// Fails when a sample is listed twice, in one group or in two, and with every_sample also when a
// sample of s is in no group. Samples are told apart by address, so s must be the object whose
// samples were looked up by open.
int Structure::check_samples(const Samples& s, bool every_sample, const std::string& from) const {
  std::unordered_map<const Population*, int> times;
  times.reserve(static_cast<std::size_t>(listed_count) + 1);
  const int n = group_count();
  for (int g = 0; g < n; ++g)
    for (const Population* p : groups[static_cast<std::size_t>(g)].populations)
      if (++times[p] > 1) {
        E.error(ERROR, from, Msg::ill_defined_structure);
        return 0;
      }
  if (every_sample)
    for (int i = 0; i < s.size(); ++i)
      if (times.find(&s[i]) == times.end()) {
        E.error(ERROR, from, Msg::ill_defined_structure);
        return 0;
      }
  return 1;
}

// Writes nothing when there are no groups. The NbGroups line shows the declared count, while the
// blocks follow group_count(), which can be smaller.
std::ostream& operator<<(std::ostream& os, Structure& st) {
  if (st.nb_groups == 0) return os;
  os << "\n\t[[Structure]]\n\n"
     << "\t\tStructureName = \"" << st.structure_name << "\"\n"
     << "\t\tNbGroups = " << st.nb_groups << "\n"
     << "\t\tIndividualLevel = " << st.profile().IndividualLevel << "\n"
     << "\t\tDistMatLabel = \"" << st.profile().DistMatLabel << "\"\n";
  const int n = st.group_count();
  for (int g = 0; g < n; ++g) {
    os << "\t\tGroup={\n\t\t";
    for (const Population* p : st.groups[static_cast<std::size_t>(g)].populations)
      os << '"' << p->name << "\"\n\t\t";
    os << "}\n" << std::endl;
  }
  return os;
}

void Structure::print_structure(std::ostream& os) {
  // As long as the title line between the two rules, which has 27 characters.
  const std::string rule(27, '-');
  os << "\n" << rule << "\n"
     << "Genetic structure to test :\n"
     << rule << "\n\n"
     << "No. of Groups = " << nb_groups << "\n\n"
     << *this << rule << "\n" << std::endl;
}

// Needs no Samples, so names are copied without a lookup. It leaves groups untouched but
// overwrites nb_groups and current_group, and profile keywords change profile_.
int Structure::explore(std::istream& ifs, const char* file) {
  std::ofstream out(file, std::ios::out | std::ios::trunc);
  out << "Group Structure: \n\n" << std::endl;
  current_group = 0;
  std::string keyword;
  while (get_next_ident(ifs, keyword)) {
    if (!is_identifier(keyword)) {
      E.error(ERROR, kExplore, Msg::invalid_keyword_in_structure);
      return 0;
    }
    if (!explore_content(ifs, keyword, out)) {
      E.error(ERROR, std::string(kExplore) + " (\"" + keyword + "\")", Msg::keyword_value_invalid);
      return 0;
    }
  }
  if (current_group != nb_groups) {
    E.error(ERROR, kExplore, Msg::structure_nb_groups_invalid);
    return 0;
  }
  return 1;
}

int Structure::explore_content(std::istream& ifs, std::string keyword, std::ostream& out) {
  if (keyword == "structurename") {
    std::string text;
    if (!get_qstring(ifs, text)) {
      E.error(ERROR, kReadContent, Msg::explored_structure_name_invalid);
      return 0;
    }
    return 1;
  }
  if (keyword == "nbgroups") {
    if (!(ifs >> nb_groups)) {
      E.error(ERROR, kExploreContent, Msg::structure_nb_groups_invalid);
      return 0;
    }
    if (nb_groups < 0 || nb_groups > 1000) {
      E.error(ERROR, kExploreContent, Msg::structure_nb_groups_invalid);
      return 0;
    }
    return 1;
  }
  if (keyword == "distmatlabel") {
    std::string text;
    if (!get_qstring(ifs, text)) {
      E.error(ERROR, kExploreContent, Msg::explored_dist_mat_label_invalid);
      return 0;
    }
    return 1;
  }
  if (keyword == "group") {
    if (nb_groups == 0) {
      E.error(ERROR, kExploreContent, Msg::unknown_number_of_groups);
      return 0;
    }
    if (current_group >= nb_groups) return 1;
    // Group numbers are printed from 1, while current_group counts from 0.
    out << "Group Number " << current_group + 1 << "={" << std::endl;
    if (!skip_to_opening_brace(ifs)) {
      E.error(ERROR, group_text(kExploreContent, current_group + 1), Msg::group_opening_brace_missing);
      return 0;
    }
    std::string name;
    while (get_qstring(ifs, name)) out << std::string(25, ' ') << name << std::endl;
    // As in read_group, the name loop ends on a failed read and the brace decides whether the
    // group was complete.
    if (at_closing_brace(ifs)) {
      out << "    }" << std::endl;
      ++current_group;
      return 1;
    }
    E.error(ERROR, group_text(kExploreContent, current_group + 1), Msg::group_closing_brace_missing);
    return 0;
  }
  if (profile_.read_profile_id_content(ifs, keyword)) return 1;
  E.error(ERROR, kExploreContent, Msg::invalid_keyword_in_structure);
  return 0;
}
