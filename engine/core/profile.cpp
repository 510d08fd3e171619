// [Profile] settings: defaults, keyword readers and writer.
#include "engine/core/profile.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <limits>
#include <new>

#include "engine/core/errors.h"
#include "engine/core/lexical.h"

namespace {

// With this count ignore() has no length limit and stops only at the delimiter or the end of the
// stream.
constexpr auto kAll = std::numeric_limits<std::streamsize>::max();

// The severity does not decide whether reading goes on; the reader's return value does. Several
// readers below warn and still return 0, which ends the profile.
void warn(Msg msg, const char* function) { E.error(WARNING, function, msg); }
void fail(Msg msg, const char* function) { E.error(ERROR, function, msg); }

// Reads 0 or 1 by stream extraction: -1 unreadable, 2 another number, else the value.
int read_flag(std::istream& ifs) {
  int v;
  if (!(ifs >> v)) return -1;
  // A -1 written in the file also gives 2, so callers can take a negative result as unreadable and
  // anything above 1 as an invalid number.
  return (v == 0 || v == 1) ? v : 2;
}

std::string date_text() {
  const std::time_t now = std::time(nullptr);
  char buf[64] = "";
  // localtime can return null; the text is then empty.
  if (const std::tm* t = std::localtime(&now)) std::strftime(buf, sizeof buf, "%d/%m/%Y at %H:%M:%S", t);
  return buf;
}

}  // namespace

void ProfileSettings::initialize() {
  Title.clear();
  NbSamples = 0;
  NbGroups = 0;
  GenotypicData = GenotypicDataDefault;
  GameticPhase = GameticPhaseDefault;
  DataType = DataTypeDefault;
  LocusListing = LocusListingDefault;
  NbLoci = NbLociDefault;
  LociLabels.clear();
  LocusSeparator = LocusSeparatorDefault;
  MissingData = MissingDataDefault;
  DistMatLabel.clear();
  UsedHaplList = UsedHaplListDefault;
  Interleave = InterleaveDefault;
  IndividualLevel = IndividualLevelDefault;
  Frequency = FrequencyDefault;
  RecessiveData = 0;
  RecessiveAllele = RecessiveAlleleDefault;
  // Inverse of the CompDistMatrix key: 1 here means that the key is off. read_dist_mat and the
  // writer both flip it.
  GivenDistMat = 1;
  EpsilonValue = 1e-7f;
  FrequencyThreshold = 1e-5f;
}

// Copies member by member, with the labels last because they are cut to NbLoci: with NbLoci 3 and
// ten labels, the first three are copied. A new member has to be added here by hand, or assignment
// silently leaves it out.
ProfileSettings& ProfileSettings::operator=(const ProfileSettings& o) {
  // Needed because the labels are cleared before they are read from o; self-assignment would lose
  // them.
  if (this == &o) return *this;
  Title = o.Title;
  NbSamples = o.NbSamples;
  NbGroups = o.NbGroups;
  GenotypicData = o.GenotypicData;
  GameticPhase = o.GameticPhase;
  DataType = o.DataType;
  LocusListing = o.LocusListing;
  NbLoci = o.NbLoci;
  LocusSeparator = o.LocusSeparator;
  MissingData = o.MissingData;
  DistMatLabel = o.DistMatLabel;
  UsedHaplList = o.UsedHaplList;
  ExtHaplFile = o.ExtHaplFile;
  Interleave = o.Interleave;
  IndividualLevel = o.IndividualLevel;
  Frequency = o.Frequency;
  RecessiveData = o.RecessiveData;
  RecessiveAllele = o.RecessiveAllele;
  GivenDistMat = o.GivenDistMat;
  EpsilonValue = o.EpsilonValue;
  FrequencyThreshold = o.FrequencyThreshold;
  // At most NbLoci labels travel with the copy.
  LociLabels.clear();
  if (o.NbLoci > 0 && !o.LociLabels.empty()) {
    const std::size_t n = std::min(static_cast<std::size_t>(o.NbLoci), o.LociLabels.size());
    LociLabels.assign(o.LociLabels.begin(), o.LociLabels.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return *this;
}

// Moves to the [Profile] head, then reads one key and its value per turn. Each value reader must
// leave the stream just after its value, where get_next_ident looks for the next key. The first
// failure ends reading with 0, and settings stored before it keep their new values; initialize()
// is not called here, so defaults must be set beforehand.
int ProfileSettings::get_profile_settings(std::istream& ifs) {
  skip_comments(ifs);
  if (!position_after(ifs, "Profile", "", "")) return 0;
  skip_comments(ifs);
  std::string keyword;
  for (;;) {
    // Reaching the next section head or the end of the text is the normal way out, so an empty
    // [Profile] section succeeds.
    if (!get_next_ident(ifs, keyword)) return 1;
    // An unknown keyword is rejected before its value is touched. When a value reader fails, this
    // error follows the reader's own report.
    if (!is_identifier(keyword) || !read_profile_id_content(ifs, keyword)) {
      fail(Msg::invalid_keyword_in_profile, "ProfileSettings::get_profile_settings(ifstream& ifs");
      return 0;
    }
  }
}

// Reads the value of one key. k must already be lower-cased, as get_next_ident returns it. A
// return of 1 means reading can go on, even if a bad value was replaced by a fallback; 0 stops the
// whole profile.
int ProfileSettings::read_profile_id_content(std::istream& ifs, const std::string& k) {
  const char* self = "ProfileSettings::read_profile_id_content()";
  if (k == "title") {
    std::string s;
    if (!get_qstring(ifs, s)) {
      fail(Msg::title_unreadable, self);
      return 0;
    }
    Title = s;
    return 1;
  }
  if (k == "nbsamples") {
    int n;
    if (!(ifs >> n)) {
      fail(Msg::nb_samples_missing, self);
      return 0;
    }
    // The value goes through a local, so a rejected number leaves NbSamples as it was. 0 is
    // accepted here, whereas NbGroups below must be from 1 to 1000.
    if (n < 0) {
      fail(Msg::nb_samples_invalid, self);
      return 0;
    }
    NbSamples = n;
    return 1;
  }
  if (k == "nbgroups") {
    int n;
    if (!(ifs >> n)) {
      fail(Msg::nb_groups_missing, self);
      return 0;
    }
    if (n < 1 || n > 1000) {
      fail(Msg::nb_groups_invalid, self);
      return 0;
    }
    NbGroups = n;
    return 1;
  }
  if (k == "nbloci") return read_NbLoci(ifs);
  if (k == "genotypicdata") return read_GenotypicData(ifs);
  if (k == "datatype") return read_DataType(ifs);
  if (k == "locusseparator") return read_LocusSeparator(ifs);
  if (k == "locilabels") return read_LociLabels(ifs);
  if (k == "usedhapllist") return read_UsedHaplList(ifs);
  if (k == "missingdata") return read_MissingData(ifs);
  if (k == "locuslisting") return read_LocusListing(ifs);
  if (k == "individuallevel") return read_IndividualLevel(ifs);
  if (k == "interleave") return read_Interleave(ifs);
  if (k == "frequency") return read_Frequency(ifs);
  if (k == "gameticphase") return read_GameticPhase(ifs);
  if (k == "recessivedata") return read_RecessiveData(ifs);
  if (k == "recessiveallele") return read_RecessiveAllele(ifs);
  if (k == "compdistmatrix") return read_dist_mat(ifs);
  if (k == "frequencythreshold") return read_freq_threshold(ifs);
  if (k == "epsilonvalue") return read_eps_val(ifs);
  // Reached by a word that is in the keyword table but is not a [Profile] key. A new key needs
  // both an entry in that table and a line above.
  fail(Msg::invalid_keyword_in_profile, self);
  return 0;
}

// An unreadable value stops the profile, although it is reported as a warning. A number other than
// 0 and 1, such as 7, is replaced by 0 and reading goes on.
int ProfileSettings::read_GenotypicData(std::istream& ifs) {
  const int v = read_flag(ifs);
  if (v < 0) {
    warn(Msg::genotypic_data_missing, "ProfileSettings::read_GenotypicData()");
    return 0;
  }
  if (v > 1) {
    warn(Msg::genotypic_data_invalid, "ProfileSettings::read_GenotypicData()");
    GenotypicData = 0;
    return 1;
  }
  GenotypicData = v;
  return 1;
}

// DataType is the position of the name in this list, so "rflp" in any case gives 1. The writer's
// list must keep the same order. An unreadable or unknown name gives the default, and reading goes
// on.
int ProfileSettings::read_DataType(std::istream& ifs) {
  std::string s;
  if (get_qstring(ifs, s)) {
    static const char* const names[] = {"DNA", "RFLP", "MICROSAT", "STANDARD", "FREQUENCY"};
    const std::string u = to_upper_copy(s);
    for (int i = 0; i < 5; ++i)
      if (u == names[i]) {
        DataType = i;
        return 1;
      }
  }
  warn(Msg::data_type_invalid, "ProfileSettings::read_DataType()");
  DataType = DataTypeDefault;
  return 1;
}

// Reads exactly NbLoci labels separated by blanks between braces. The count comes from NbLoci, so
// that key has to stand before LociLabels in the file.
int ProfileSettings::read_LociLabels(std::istream& ifs) {
  LociLabels.clear();
  ifs.ignore(kAll, '{');
  if (NbLoci == 0) return 1;
  const auto n = static_cast<std::size_t>(NbLoci);
  LociLabels.assign(n, std::string());
  for (std::size_t i = 0; i < n; ++i) {
    std::string word;
    // A list that ends with the text, or a "}" where a label is due, closes too early.
    if (!(ifs >> word) || word.front() == '}') {
      fail(Msg::loci_labels_missing, "ProfileSettings::read_LociLabels()");
      return 0;
    }
    // The closing brace may touch a label. With NbLoci 3, "{ A B C}" ends here with "C" as the
    // third label and succeeds, while "{ A B}" fails because the brace comes at the second.
    const auto brace = word.find('}');
    if (brace != std::string::npos) {
      word.resize(brace);
      LociLabels[i] = word;
      if (i + 1 == n) return 1;
      fail(Msg::loci_labels_missing, "ProfileSettings::read_LociLabels()");
      return 0;
    }
    LociLabels[i] = word;
  }
  // All labels are in and the brace is still to come; extra labels before it are skipped without a
  // report.
  ifs.ignore(kAll, '}');
  // ignore() sets the end flag only if it ran out of text. A brace that is the very last character
  // does not set it, so that list is accepted.
  if (ifs.eof()) {  // no closing brace before the end of the text
    fail(Msg::loci_labels_missing, "ProfileSettings::read_LociLabels()");
    return 0;
  }
  return 1;
}

// Restores the default on an unreadable value but still returns 0, which stops the profile.
int ProfileSettings::read_UsedHaplList(std::istream& ifs) {
  std::string s;
  if (!get_qstring(ifs, s)) {
    warn(Msg::used_hapl_list_missing, "    ProfileSettings::read_UsedHaplList()");
    UsedHaplList = UsedHaplListDefault;
    return 0;
  }
  UsedHaplList = s;
  return 1;
}

// Unlike a missing haplotype list, an unreadable character does not stop the profile: the default
// is used and reading goes on.
int ProfileSettings::read_MissingData(std::istream& ifs) {
  char c;
  if (!get_qchar(ifs, c)) {
    warn(Msg::missing_data_value_missing, "ProfileSettings::read_MissingData()");
    MissingData = MissingDataDefault;
    return 1;
  }
  MissingData = c;
  return 1;
}

// get_word lower-cases the word, so "Table" matches too. A missing or unknown word falls back to
// TABLE.
int ProfileSettings::read_LocusListing(std::istream& ifs) {
  std::string w;
  if (!get_word(ifs, w)) {
    warn(Msg::locus_listing_missing, "ProfileSettings::read_LocusListing()");
    LocusListing = TABLE;
    return 1;
  }
  if (w == "table") LocusListing = TABLE;
  else if (w == "one_by_one") LocusListing = ONE_BY_ONE;
  else {
    warn(Msg::locus_listing_invalid, "ProfileSettings::read_LocusListing()");
    LocusListing = TABLE;
  }
  return 1;
}

// get_int skips no blanks, so the number must directly follow the "=". A bad value gives 0 rather
// than the default. The upper limit matters because read_LociLabels allocates one string per
// locus.
int ProfileSettings::read_NbLoci(std::istream& ifs) {
  int n;
  if (!get_int(ifs, n) || n < 0 || n > MaxProfileLoci) {
    warn(Msg::nb_loci_invalid, "ProfileSettings::read_NbLoci()");
    NbLoci = 0;
    return 1;
  }
  NbLoci = n;
  return 1;
}

// Takes one of the listed characters or the words TAB, WHITESPACE and NONE in any case; NONE is
// stored as 0. So "tab" gives a tab, while "#" is reported and gives the default. If no text can
// be read, the current separator stays and nothing is reported.
int ProfileSettings::read_LocusSeparator(std::istream& ifs) {
  std::string s;
  if (!get_qstring(ifs, s)) return 1;
  if (s.size() == 1 && std::string(" ,/:;|").find(s[0]) != std::string::npos) {
    LocusSeparator = s[0];
    return 1;
  }
  const std::string u = to_upper_copy(s);
  if (u == "TAB") LocusSeparator = '\t';
  else if (u == "WHITESPACE") LocusSeparator = ' ';
  else if (u == "NONE") LocusSeparator = 0;
  else {
    warn(Msg::locus_separator_invalid, "ProfileSettings::read_LocusSeparator()");
    LocusSeparator = LocusSeparatorDefault;
  }
  return 1;
}

// The only 0 or 1 setting whose missing value is reported as an error and not a warning.
int ProfileSettings::read_IndividualLevel(std::istream& ifs) {
  const int v = read_flag(ifs);
  if (v < 0) {
    fail(Msg::individual_level_missing, "ProfileSettings::read_IndividualLevel()");
    return 0;
  }
  if (v > 1) {
    warn(Msg::individual_level_invalid, "ProfileSettings::read_IndividualLevel()");
    IndividualLevel = 0;
    return 1;
  }
  IndividualLevel = v;
  return 1;
}

// Both bad cases set 0, but only an invalid number lets reading go on; an unreadable value returns
// 0.
int ProfileSettings::read_Interleave(std::istream& ifs) {
  const int v = read_flag(ifs);
  if (v < 0) {
    warn(Msg::interleave_missing, "ProfileSettings::read_Interleave()");
    Interleave = 0;
    return 0;
  }
  if (v > 1) {
    warn(Msg::interleave_invalid, "ProfileSettings::read_Interleave()");
    Interleave = 0;
    return 1;
  }
  Interleave = v;
  return 1;
}

// A missing word stops the profile, while an unknown one is replaced by ABS and reading goes on.
int ProfileSettings::read_Frequency(std::istream& ifs) {
  std::string w;
  if (!get_word(ifs, w)) {
    warn(Msg::frequency_invalid, "ProfileSettings::read_Frequency()");
    Frequency = ABS;
    return 0;
  }
  if (w == "abs") Frequency = ABS;
  else if (w == "rel") Frequency = REL;
  else {
    warn(Msg::frequency_invalid, "ProfileSettings::read_Frequency()");
    Frequency = ABS;
  }
  return 1;
}

// Falls back to GameticPhaseDefault, where read_GenotypicData and read_Interleave use 0.
int ProfileSettings::read_GameticPhase(std::istream& ifs) {
  const int v = read_flag(ifs);
  if (v < 0) {
    warn(Msg::gametic_phase_missing, "ProfileSettings::read_GameticPhase()");
    GameticPhase = GameticPhaseDefault;
    return 0;
  }
  if (v > 1) {
    warn(Msg::gametic_phase_invalid, "ProfileSettings::read_GameticPhase()");
    GameticPhase = GameticPhaseDefault;
    return 1;
  }
  GameticPhase = v;
  return 1;
}

// Only these four spellings switch the setting on; any other word, or none, gives 0 without a
// report.
int ProfileSettings::read_RecessiveData(std::istream& ifs) {
  std::string w;
  ifs >> w;
  RecessiveData = (w == "YES" || w == "Y" || w == "yes" || w == "1") ? 1 : 0;
  return 1;
}

int ProfileSettings::read_RecessiveAllele(std::istream& ifs) {
  std::string s;
  const bool read = get_qstring(ifs, s) != 0;
  // An allele name must not contain blanks. The cast is needed because isspace is undefined for
  // negative char values.
  const bool blank = std::any_of(s.begin(), s.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
  if (!read || blank) {
    warn(Msg::recessive_allele_invalid, "ProfileSettings::read_RecessiveAllele()");
    RecessiveAllele = RecessiveAlleleDefault;
    // Without a usable allele name the recessive setting is switched off as well.
    RecessiveData = 0;
    return 1;
  }
  RecessiveAllele = s;
  return 1;
}

// The sense is inverted: "CompDistMatrix=1" stores 0, and any word other than 1, yes or y stores
// 1.
int ProfileSettings::read_dist_mat(std::istream& ifs) {
  std::string w;
  ifs >> w;
  w = to_lower_copy(std::move(w));
  GivenDistMat = (w == "1" || w == "yes" || w == "y") ? 0 : 1;
  return 1;
}

int ProfileSettings::read_freq_threshold(std::istream& ifs) {
  std::string w;
  ifs >> w;
  const double v = leading_decimal_value(w);
  // The range is checked in double before narrowing to float, with both bounds excluded. A
  // rejected value restores 1e-5 but also stops the profile.
  if (!(v > 1e-16 && v < 1.0)) {
    warn(Msg::frequency_threshold_invalid, "ProfileSettings::read_freq_threshold()");
    FrequencyThreshold = 1e-5f;
    return 0;
  }
  FrequencyThreshold = static_cast<float>(v);
  return 1;
}

int ProfileSettings::read_eps_val(std::istream& ifs) {
  std::string w;
  ifs >> w;
  const double v = leading_decimal_value(w);
  // Same treatment as the frequency threshold, except that any value above 0 is accepted as the
  // lower bound.
  if (!(v > 0.0 && v < 1.0)) {
    warn(Msg::epsilon_invalid, "ProfileSettings::read_eps_val");
    EpsilonValue = 1e-7f;
    return 0;
  }
  EpsilonValue = static_cast<float>(v);
  return 1;
}

// Writes the settings under a [Profile] head, using the key names the readers above know, and
// closes with the [Data] head so that data sections can follow directly.
std::ostream& operator<<(std::ostream& os, const ProfileSettings& p) {
  os << "# Project definition generated by Zorvan on " << date_text() << "\n\n\n[Profile]" << "\n";
  os << "\tTitle=" << '"' << p.Title << '"' << "\n";
  os << "\t\tNbSamples=" << p.NbSamples << "\n";
  os << "\t\tGenotypicData=" << p.GenotypicData << "\n";
  os << "\t\tGameticPhase=" << p.GameticPhase << "\n";
  os << "\t\tIndividualLevel=" << p.IndividualLevel << "\n";
  os << "\t\tFrequencyThreshold=" << p.FrequencyThreshold << "\n";
  // Set only now, so the frequency threshold above is printed in whatever notation the stream came
  // with. On a fresh stream an epsilon of 1e-7 prints as 1.000000e-07.
  os.setf(std::ios::scientific);
  os << "\t\tEpsilonValue=" << p.EpsilonValue << "\n";
  os << "\t\tRecessiveData=" << p.RecessiveData << "\n";
  os.setf(std::ios::fixed);  // the stream keeps both notation flags
  os << "\t\tRecessiveAllele=" << '"' << p.RecessiveAllele << '"' << "\n";
  os << "\t\tMissingData=" << '"' << p.MissingData << '"' << "\n";
  os << "\t\tCompDistMatrix=" << (p.GivenDistMat == 0 ? 1 : 0) << std::endl;
  if (p.NbLoci != 0 && !p.LociLabels.empty()) {
    // Bounded by both numbers, since the list can be shorter or longer than NbLoci.
    const std::size_t n = std::min(static_cast<std::size_t>(p.NbLoci), p.LociLabels.size());
    os << "\t\tLociLabels = {";
    for (std::size_t i = 0; i < n; ++i) os << "\n\t\t\t" << '"' << p.LociLabels[i] << '"';
    os << "\n\t\t}\n";
  }
  static const char* const types[] = {"DNA", "RFLP", "MICROSAT", "STANDARD", "FREQUENCY"};
  // The range test protects the index into types; a code outside 0 to 4 writes no DataType line.
  if (p.DataType >= 0 && p.DataType <= 4) os << "\t\tDataType = " << types[p.DataType] << "\n";
  if (p.Frequency == ABS) os << "\t\tFrequency=" << "ABS" << "\n";
  else if (p.Frequency == REL) os << "\t\tFrequency=" << "REL" << "\n";
  os << "\t\tLocusSeparator=";
  // Values that would be invisible or unprintable are written as the words read_LocusSeparator
  // understands; other characters go between single quotes.
  if (p.LocusSeparator == 0) os << "NONE";
  else if (p.LocusSeparator == '\t') os << "TAB";
  else if (p.LocusSeparator == ' ') os << "WHITESPACE";
  else os << '\'' << p.LocusSeparator << '\'';
  os << "\n";
  os << "\t\tUsedHaplList = ";
  // NONE and EXTERN are written bare, the latter followed by the quoted file name; any other list
  // is quoted whole.
  if (p.UsedHaplList == "NONE") os << "NONE";
  else if (p.UsedHaplList == "EXTERN") os << "EXTERN " << '"' << p.ExtHaplFile << '"';
  else os << '"' << p.UsedHaplList << '"';
  os << "\n";
  os << "\n\n[Data]" << std::endl;
  return os;
}
