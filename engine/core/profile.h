/*
 * Holds the values of a [Profile] section in public fields, with choices coded as small ints or
 * single characters. The constants at the top give the start values used by most of the field
 * initializers. The reading methods share one stream, so each continues from the position where
 * the one before stopped, and the order of calls must follow the order of the text. operator<<
 * needs no friend access because the fields it writes are public.
 */
#pragma once
// The [Profile] section of a project file.
#include <istream>
#include <ostream>
#include <string>
#include <vector>

// The enumerators are unscoped: they convert to int without a cast, which lets the int fields
// below hold them, but their names also occupy the enclosing scope of every file that includes
// this header.
enum DataTypeCode { DNA = 0, RFLP = 1, MICROSAT = 2, STANDARD = 3, FREQUENCY = 4 };
enum LocusListingCode { TABLE = 0, ONE_BY_ONE = 1 };
enum FrequencyCode { ABS = 0, REL = 1 };

// An inline constant may be defined in a header included by many files and still be one object in
// the program.
inline constexpr int DataTypeDefault = STANDARD;
inline constexpr int GenotypicDataDefault = 0;
inline constexpr int GameticPhaseDefault = 1;
inline constexpr char LocusSeparatorDefault = ' ';
inline constexpr int LocusListingDefault = TABLE;
inline constexpr int InterleaveDefault = 0;
inline constexpr char MissingDataDefault = '?';
inline constexpr int IndividualLevelDefault = 0;
inline constexpr int NbLociDefault = 0;
inline constexpr int FrequencyDefault = ABS;
inline constexpr char UsedHaplListDefault[] = "NONE";
inline constexpr char RecessiveAlleleDefault[] = "null";
inline constexpr int MaxProfileLoci = 10;

class ProfileSettings {
public:
  ProfileSettings() { initialize(); }
  // The field initializers run before this body, so the assignment overwrites an object that
  // already holds valid values, not raw memory.
  ProfileSettings(const ProfileSettings& other) { *this = other; }
  ProfileSettings& operator=(const ProfileSettings& other);
  ~ProfileSettings() = default;

  // Every field back to its default; the labels are dropped, ExtHaplFile is kept.
  void initialize();

  // Reads [Profile] from an open project file; 1 when read to its end.
  int get_profile_settings(std::istream& ifs);
  // Reads the value of one lower-cased keyword taken with its "=".
  int read_profile_id_content(std::istream& ifs, const std::string& keyword);

  int read_GenotypicData(std::istream& ifs);
  int read_DataType(std::istream& ifs);
  int read_LociLabels(std::istream& ifs);
  int read_UsedHaplList(std::istream& ifs);
  int read_MissingData(std::istream& ifs);
  int read_LocusListing(std::istream& ifs);
  int read_NbLoci(std::istream& ifs);
  int read_LocusSeparator(std::istream& ifs);
  int read_IndividualLevel(std::istream& ifs);
  int read_Interleave(std::istream& ifs);
  int read_Frequency(std::istream& ifs);
  int read_GameticPhase(std::istream& ifs);
  int read_RecessiveData(std::istream& ifs);
  int read_RecessiveAllele(std::istream& ifs);
  int read_dist_mat(std::istream& ifs);
  int read_freq_threshold(std::istream& ifs);
  int read_eps_val(std::istream& ifs);

  std::string Title;
  int NbSamples = 0;
  int NbGroups = 0;
  int GenotypicData = GenotypicDataDefault;
  int GameticPhase = GameticPhaseDefault;
  int DataType = DataTypeDefault;
  int LocusListing = LocusListingDefault;
  int NbLoci = NbLociDefault;
  std::vector<std::string> LociLabels;  // empty: no labels
  // The 0 is the character with code 0, not the digit '0', which would be an ordinary separator.
  char LocusSeparator = LocusSeparatorDefault;  // 0: none
  char MissingData = MissingDataDefault;
  std::string DistMatLabel;
  std::string UsedHaplList = UsedHaplListDefault;
  std::string ExtHaplFile;
  int Interleave = InterleaveDefault;
  int IndividualLevel = IndividualLevelDefault;
  int Frequency = FrequencyDefault;
  int RecessiveData = 0;
  std::string RecessiveAllele = RecessiveAlleleDefault;
  int GivenDistMat = 1;
  // This start value and the one for FrequencyThreshold equal those set in
  // settings::reset_keyed_values(). They are separate literals, so a change to one does not reach
  // the other.
  float EpsilonValue = 1e-7f;
  float FrequencyThreshold = 1e-5f;
};

// Writes the [Profile] section followed by the [Data] head.
std::ostream& operator<<(std::ostream& os, const ProfileSettings& p);
