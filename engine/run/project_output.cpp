/*
 * Writes the distance matrix file, derives the result and back-up names from the project name, and
 * makes cleaned copies of input files. The cleaner starts from the project file, strips comments
 * and surplus blanks from its lines, and queues the external files that those lines name, so that
 * its main loop reaches them in turn. Inputs, their kinds and the names of the copies sit in lists
 * that share one index, so entries must be added in the same order. The copies stay on disk until
 * they are removed by a separate call.
 */
#include "engine/run/project_output.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "engine/data/nucleotide_distances.h"
#include "engine/data/rflp_distances.h"
#include "platform/files.h"

// Picks one of ten names. DNA uses the method code itself, RFLP only entry 3 or the default 0, and
// microsatellites entries 7 to 9: method 1 gives 8, method 5 gives 9. An unknown data type gives
// an empty text.
std::string dm_out_method_name(int data_type, int method, const char (&names)[10][40]) {
  int index = -1;
  switch (data_type) {
    // The name of what the method code computes: codes outside the table give the default.
    case DNA: index = dna_method_per_site(method) ? method : 0; break;
    case RFLP: index = rflp_method_per_site(method) ? 3 : 0; break;
    case MICROSAT: index = method == 0 || method == 1 ? 7 + method : 9; break;
    case STANDARD:
    case FREQUENCY: index = 0; break;
    default: break;
  }
  if (index < 0 || index > 9) return std::string();
  // The length is bounded because a name that fills all 40 characters has no terminating zero.
  return std::string(names[index], strnlen(names[index], 40));
}

// A file that cannot be opened is only a warning and gives 0. Success is decided at the closing,
// when data that did not reach the disk show up.
int write_dm_out(DistMat& matrix, const Haplo_DB& haplotypes, const ProfileSettings& profile,
                 int distance_method_amova, const char (&names)[10][40]) {
  std::ofstream os(platform::resolve_name(current_directory() + "DM_Out.mat"), std::ios::out | std::ios::trunc);
  if (!os) {
    E.error(WARNING, "Project::write()", Msg::matrix_output_unwritable);
    return 0;
  }
  os << "Distance matrix of project: " << profile.Title << std::endl << std::endl;
  os << "     Distance method: " << dm_out_method_name(profile.DataType, distance_method_amova, names) << "\n"
     << std::endl;
  os << matrix << std::endl << std::endl;
  os << std::string(93, '-') << std::endl << std::endl;
  os << "Corresponding list of Haplotypes: " << profile.Title << std::endl << std::endl << std::endl;
  os << "Ext_Id  \tFreq." << std::endl;
  for (int i = 0; i < haplotypes.size(); ++i) {
    const HaploDef& h = haplotypes[i];
    os << h.id << "\t" << h.total_count << "\t" << h.data << std::endl;
  }
  return close_written_file(os, "Project::write()", "DM_Out.mat") ? 1 : 0;
}

void remove_temporary_files() {
  for (const char* name : {"trans_out.txt", "dum_zor.zrp"}) {
    const std::string path = current_directory() + name;
    if (platform::file_exists(path)) platform::delete_file(path);
  }
}

// The stem runs from the first character that is not a dot to the next dot: "pop.v2.zrp" gives
// "pop.zrf" and "pop.bac". A name without a further dot is kept whole. An empty name, or one of
// dots only, leaves just the endings.
void build_res_bac_names(const std::string& project_file, std::string& result_file, std::string& backup_file) {
  const auto first = project_file.find_first_not_of('.');
  std::string stem;
  if (first != std::string::npos) {
    const auto dot = project_file.find('.', first);
    stem = project_file.substr(first, dot == std::string::npos ? std::string::npos : dot - first);
  }
  result_file = stem + ".zrf";
  backup_file = stem + ".bac";
}

// The word comes back in lower case. The result is 1 only if the stream is still good afterwards,
// so a word ended by the end of the input is stored but gives 0.
int read_directive_my_string(std::istream& ifs, std::string& word) {
  ifs >> word;
  // The cast matters: tolower() is undefined for negative values, which accented characters can
  // have as plain char.
  for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ifs.good() ? 1 : 0;
}

// Gives -1 when no number can be read, so a -1 in the input looks the same to the caller.
int read_directive_value(std::istream& ifs) {
  int n = 0;
  if (!(ifs >> n)) return -1;
  return n;
}

cleaner::cleaner(std::string working_directory) : working_directory_(std::move(working_directory)) {}

// A name that starts with a slash is kept. Others are joined directly to the working directory,
// which must therefore end with its separator.
std::string cleaner::path_of(const std::string& name) const {
  if (!name.empty() && name.front() == '/') return name;
  return working_directory_ + name;
}

// If both "a" and "a.cln" are inputs, the copy of "a" becomes "a.cln.cln". Paths are compared in
// full, so the same file is recognised whether it was named relative or absolute.
std::string cleaner::cleaned_name_for(const std::string& name) const {
  // A suffix keeps the copy apart from its input; it is lengthened while it names an input file.
  std::string cleaned = path_of(name) + ".cln";
  for (;;) {
    const bool clash = std::any_of(input_files_.begin(), input_files_.end(),
                                   [&](const std::string& in) { return path_of(in) == cleaned; });
    if (!clash) return cleaned;
    cleaned += ".cln";
  }
}

// Both lists grow together, because execute() reads the kind at the index of the name.
void cleaner::add_input(const std::string& name, long kind) {
  input_files_.push_back(name);
  file_kinds_.push_back(kind);
}

// Copies that do not exist are passed over. The result is the number of names listed, not of files
// deleted.
int cleaner::rm_clean_files() {
  for (const auto& name : cleaned_files_) {
    std::ifstream probe(name);
    if (probe) {
      probe.close();
      platform::delete_file(name);
    }
  }
  return static_cast<int>(cleaned_files_.size());
}

int cleaner::execute(char separator, const char* project) {
  locus_separator_ = separator;
  project_name_ = project ? project : "";
  add_input(project_name_, 0);
  // The size is read again on each turn, because cleaning the project file at index 0 adds the
  // external files it names. An index is used since that growth would invalidate iterators.
  for (std::size_t i = 0; i < input_files_.size(); ++i) {
    switch (file_kinds_[i]) {
      case 0: clean_proj_file(static_cast<int>(i)); break;
      case 1: clean_haplo_file(static_cast<int>(i)); break;
      case 2: clean_matrix_file(static_cast<int>(i)); break;
      case 3: clean_pop_file(static_cast<int>(i)); break;
      default: break;
    }
  }
  return 1;
}

int cleaner::clean_proj_file(int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= input_files_.size()) return 0;
  std::ifstream in;
  if (!platform::open_for_reading(in, path_of(input_files_[static_cast<std::size_t>(i)]))) return 0;
  const std::string cleaned = cleaned_name_for(input_files_[static_cast<std::size_t>(i)]);
  // The copy of the project is listed before any line is read, so it stands ahead of the external
  // copies, as in the input list.
  cleaned_files_.push_back(cleaned);
  std::ofstream out(cleaned, std::ios::out | std::ios::trunc);
  while (std::getline(in, current_line_)) {
    // Drops the carriage return that getline() leaves from Windows line ends.
    if (!current_line_.empty() && current_line_.back() == '\r') current_line_.pop_back();
    // Comments must go first, so that an EXTERN that is commented out is not taken up.
    clean_curr_line();
    line_has_external();
    line_locus_sep();
    out << current_line_ << std::endl;
  }
  return 1;
}

int cleaner::clean_haplo_file(int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= input_files_.size()) return 0;
  // The name of the copy was stored by line_has_external() at the same index. The input is opened
  // before the copy, so an unreadable input leaves no empty copy.
  if (static_cast<std::size_t>(i) >= cleaned_files_.size()) return 0;
  std::ifstream in;
  if (!platform::open_for_reading(in, path_of(input_files_[static_cast<std::size_t>(i)]))) return 0;
  std::ofstream out(cleaned_files_[static_cast<std::size_t>(i)], std::ios::out | std::ios::trunc);
  while (std::getline(in, current_line_)) {
    if (!current_line_.empty() && current_line_.back() == '\r') current_line_.pop_back();
    clean_curr_line();
    out << current_line_ << std::endl;
  }
  return 1;
}

int cleaner::clean_matrix_file(int) { return 0; }

int cleaner::clean_pop_file(int) { return 0; }

// Turns tabs and locus separators into blanks, merges runs of blanks, and cuts the line at '#'.
// With ';' as separator, "a;;b; c # x" becomes "a b c". Lines over 10000 characters are left
// unchanged and give 0.
int cleaner::clean_curr_line() {
  if (current_line_.size() > 10000) return 0;
  std::string out;
  out.reserve(current_line_.size());
  bool quoted = false;
  for (char c : current_line_) {
    // Quoted texts (file names, titles) are kept as written.
    if (c == '"') quoted = !quoted;
    // The flag has already flipped at a closing quote, so the quote is tested as well to be copied
    // unchanged.
    if (quoted || c == '"') {
      out += c;
      continue;
    }
    if (c == '\t' || (locus_separator_ != 0 && c == locus_separator_)) c = ' ';
    if (c == '#') break;
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  current_line_ = std::move(out);
  return 1;
}

// Takes the first quoted text of a line containing EXTERN, in lines of up to 1000 characters. The
// name of the copy and the input are added together to keep the indexes equal; kind 1 sends the
// file to clean_haplo_file().
int cleaner::line_has_external() {
  if (current_line_.find("EXTERN") == std::string::npos || current_line_.size() >= 1001) return 0;
  const auto open = current_line_.find('"');
  if (open == std::string::npos) return 0;
  const auto close = current_line_.find('"', open + 1);
  if (close == std::string::npos) return 0;
  const std::string name = current_line_.substr(open + 1, close - open - 1);
  cleaned_files_.push_back(cleaned_name_for(name));
  add_input(name, 1);
  return 1;
}

// The upper-case copy serves only the search, so the keyword matches in any case. The whole line
// is replaced because the separators in the data have become blanks. With no separator set, the
// line stays as it is.
int cleaner::line_locus_sep() {
  std::string upper = current_line_;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper.find("LOCUSSEPARATOR") != std::string::npos && locus_separator_ != 0)
    current_line_ = "LocusSeparator=WHITESPACE";
  return 1;
}

// Null until a copy has been listed. The pointer belongs to the list and may not outlast a change
// to it.
const char* cleaner::get_clean_proj() const {
  return cleaned_files_.empty() ? nullptr : cleaned_files_.front().c_str();
}

// The name as it was given, without the working directory, unlike the name of the copy.
const char* cleaner::get_orig_proj() const {
  return input_files_.empty() ? nullptr : input_files_.front().c_str();
}
