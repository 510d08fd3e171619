// Run settings: defaults, the run-settings file reader and writer, and the LD significance table.
#include "engine/core/settings.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <system_error>

#include "engine/core/errors.h"
#include "engine/core/trimat.h"
#include "platform/ini.h"
#include "platform/text_number.h"

namespace {

const char* const kSection = "Setting for Calculations";

// Ties a key name to a member of settings. Exactly one of the two member pointers is set, and the
// reader and writer test int_field to learn the type. Comparing a pointer with &settings::X also
// identifies the field where one key needs special treatment.
struct Key {
  const char* name;
  int settings::*int_field;
  float settings::*float_field;
};

// The keys in the order in which they are read and written.
const Key kKeys[] = {
    {"TaskNumber", &settings::TaskNumber, nullptr},
    {"DeletionWeight", nullptr, &settings::DeletionWeight},
    {"TransitionWeight", nullptr, &settings::TransitionWeight},
    {"TranversionWeight", nullptr, &settings::TranversionWeight},
    {"UseOriginalHaplotypicInformation", &settings::UseOriginalHaplotypicInformation, nullptr},
    {"EliminateRedondHaplodefs", &settings::EliminateRedondHaplodefs, nullptr},
    {"AllowedLevelOfMissingData", nullptr, &settings::AllowedLevelOfMissingData},
    {"GameticPhaseIsKnown", &settings::GameticPhaseIsKnown, nullptr},
    {"HardyWeinbergTestType", &settings::HardyWeinbergTestType, nullptr},
    {"MakeHWExactTest", &settings::MakeHWExactTest, nullptr},
    {"MarkovChainStepsHW", &settings::MarkovChainStepsHW, nullptr},
    {"MarkovChainDememorisationStepsHW", &settings::MarkovChainDememorisationStepsHW, nullptr},
    {"PrecisionOnPValueHW", nullptr, &settings::PrecisionOnPValueHW},
    {"SignificanceLevelHW", &settings::SignificanceLevelHW, nullptr},
    {"TypeOfTestHW", &settings::TypeOfTestHW, nullptr},
    {"LinkageDisequilibriumTestType", &settings::LinkageDisequilibriumTestType, nullptr},
    {"MakeExactTestLD", &settings::MakeExactTestLD, nullptr},
    {"MarkovChainStepsLD", &settings::MarkovChainStepsLD, nullptr},
    {"MarkovChainDememorisationStepsLD", &settings::MarkovChainDememorisationStepsLD, nullptr},
    {"PrecisionOnPValueLD", nullptr, &settings::PrecisionOnPValueLD},
    {"SignificanceLevelLD", nullptr, &settings::SignificanceLevelLD},
    {"PrintFlagHistogramLD", &settings::PrintFlagHistogramLD, nullptr},
    {"InitialCondEMLD", &settings::InitialCondEMLD, nullptr},
    {"ComputeDvalues", &settings::ComputeDvalues, nullptr},
    {"ComputeStandardDiversityIndices", &settings::ComputeStandardDiversityIndices, nullptr},
    {"DistanceMethod", &settings::DistanceMethod, nullptr},
    {"GammaAValue", nullptr, &settings::GammaAValue},
    {"ComputeTheta", &settings::ComputeTheta, nullptr},
    {"MismatchDistanceMethod", &settings::MismatchDistanceMethod, nullptr},
    {"MismatchGammaAValue", nullptr, &settings::MismatchGammaAValue},
    {"PrintPopDistMat", &settings::PrintPopDistMat, nullptr},
    {"InitialConditionsEM", &settings::InitialConditionsEM, nullptr},
    {"MaximumNumOfIterationsEM", &settings::MaximumNumOfIterationsEM, nullptr},
    {"RecessiveAllelesEM", &settings::RecessiveAllelesEM, nullptr},
    {"CompactHaplotypeDataBaseEM", &settings::CompactHaplotypeDataBaseEM, nullptr},
    {"NumBootstrapReplicatesEM", &settings::NumBootstrapReplicatesEM, nullptr},
    {"NumInitCondBootstrapEM", &settings::NumInitCondBootstrapEM, nullptr},
    {"ComputeAllSubHaplotypesEM", &settings::ComputeAllSubHaplotypesEM, nullptr},
    {"EpsilonValue", nullptr, &settings::EpsilonValue},
    {"FrequencyThreshold", nullptr, &settings::FrequencyThreshold},
    {"ComputeConventionalFST", &settings::ComputeConventionalFST, nullptr},
    {"IncludeIndividualLevel", &settings::IncludeIndividualLevel, nullptr},
    {"ComputeDistanceMatrixAMOVA", &settings::ComputeDistanceMatrixAMOVA, nullptr},
    {"DistanceMethodAMOVA", &settings::DistanceMethodAMOVA, nullptr},
    {"GammaAValueAMOVA", nullptr, &settings::GammaAValueAMOVA},
    {"PrintDistanceMatrix", &settings::PrintDistanceMatrix, nullptr},
    {"TestSignificancePairewiseFST", &settings::TestSignificancePairewiseFST, nullptr},
    {"NumPermutationsFST", &settings::NumPermutationsFST, nullptr},
    {"Divergencetime", &settings::Divergencetime, nullptr},
    {"ComputePairwiseFST", &settings::ComputePairwiseFST, nullptr},
    {"TestSignificanceAMOVA", &settings::TestSignificanceAMOVA, nullptr},
    {"NumPermutationsAMOVA", &settings::NumPermutationsAMOVA, nullptr},
    {"EwensWattersonHomozygosityTest", &settings::EwensWattersonHomozygosityTest, nullptr},
    {"NumIterationsNeutralityTests", &settings::NumIterationsNeutralityTests, nullptr},
    {"NumSimulFuTest", &settings::NumSimulFuTest, nullptr},
};
// Makes a change to the table a deliberate one. A new key also needs its value in
// reset_keyed_values(), which supplies the replacement for a refused entry.
static_assert(sizeof(kKeys) / sizeof(kKeys[0]) == 55);

// A DNA distance sums one weight per site. Up to this weight the distances of sequences of 1e5
// sites stay below 2^24, where a float holds every integer, and the mismatch distribution, one
// class per unit of distance, keeps a size in proportion to the sequences.
constexpr double kMaxSiteWeight = 100.0;

// Picks out the three weights that are summed over sites. At the limit of 100, a sequence of 1e5
// sites gives at most 1e7, below 2^24 = 16777216.
bool is_site_weight(float settings::*field) {
  return field == &settings::DeletionWeight || field == &settings::TransitionWeight ||
         field == &settings::TranversionWeight;
}

// Whether the value read for a float key can stand; the catalogue message that refuses it.
bool acceptable_float(float settings::*field, double v, Msg& message) {
  // Set before any test, so that the caller has a message for every path that returns false.
  message = Msg::keyword_value_invalid;
  if (field == &settings::EpsilonValue) {
    message = Msg::epsilon_invalid;
    // Both bounds are excluded. NaN fails as well, since its comparisons are false.
    return v > 0.0 && v < 1.0;
  }
  if (field == &settings::FrequencyThreshold) message = Msg::frequency_threshold_invalid;
  // Checked in double, before the caller narrows the value: converting a double beyond the float
  // range is undefined.
  if (!std::isfinite(v) || std::fabs(v) > static_cast<double>(FLT_MAX)) return false;
  return !is_site_weight(field) || (v >= 0.0 && v <= kMaxSiteWeight);
}

}  // namespace

settings::settings() {
  ResultStream = nullptr;
  ProjectSamples = nullptr;
  ProjectStructure = nullptr;
  ProjectDistMat = nullptr;
  RunAlleleDB = nullptr;
  reset_initial_values();
}

// Sets the fields that kKeys reads and writes, and the one flag derived from them. read_settings()
// uses it alone when the section is missing. Through the constructor it also fills the object from
// which replacements for refused values are taken, so the built-in defaults have this single
// source.
void settings::reset_keyed_values() {
  HardyWeinbergTestType = 0;
  MakeHWExactTest = 0;
  MarkovChainStepsHW = 100000;
  MarkovChainDememorisationStepsHW = 1000;
  PrecisionOnPValueHW = 0.01f;
  SignificanceLevelHW = 2;
  TypeOfTestHW = 0;
  LinkageDisequilibriumTestType = 0;
  MakeExactTestLD = 0;
  MarkovChainStepsLD = 100000;
  MarkovChainDememorisationStepsLD = 1000;
  PrecisionOnPValueLD = 0.01f;
  SignificanceLevelLD = 0.05f;
  PrintFlagHistogramLD = 0;
  InitialCondEMLD = 10;
  ComputeDvalues = 0;
  ComputeStandardDiversityIndices = 0;
  DistanceMethod = 0;
  GammaAValue = 0.0f;
  ComputeTheta = 0;
  MismatchDistanceMethod = 0;
  MismatchGammaAValue = 0.0f;
  PrintPopDistMat = 0;
  InitialConditionsEM = 50;
  MaximumNumOfIterationsEM = 5000;
  RecessiveAllelesEM = 0;
  CompactHaplotypeDataBaseEM = 0;
  NumBootstrapReplicatesEM = 0;
  NumInitCondBootstrapEM = 10;
  ComputeAllSubHaplotypesEM = 0;
  EpsilonValue = 1e-7f;
  FrequencyThreshold = 1e-5f;
  ComputeConventionalFST = 0;
  IncludeIndividualLevel = 0;
  ComputeDistanceMatrixAMOVA = 1;
  DistanceMethodAMOVA = 0;
  GammaAValueAMOVA = 0.0f;
  PrintDistanceMatrix = 0;
  TestSignificancePairewiseFST = 0;
  NumPermutationsFST = 100;
  Divergencetime = 0;
  ComputePairwiseFST = 0;
  TestSignificanceAMOVA = 0;
  NumPermutationsAMOVA = 1000;
  EwensWattersonHomozygosityTest = 0;
  NumIterationsNeutralityTests = 1000;
  NumSimulFuTest = 1000;
  TaskNumber = 0;
  DeletionWeight = 1.0f;
  TransitionWeight = 1.0f;
  TranversionWeight = 1.0f;
  AllowedLevelOfMissingData = 0.05f;
  GameticPhaseIsKnown = 0;
  UseOriginalHaplotypicInformation = 0;
  EliminateRedondHaplodefs = 0;
  // Follows UseOriginalHaplotypicInformation.
  NoOriginalHaplotypicInformation = 1;
}

// Sets the fields that belong to one run and have no key in the settings file. The pointers are
// only set to null, never deleted, because this object does not own what they point to. File names
// are cleared too, so they must be set after this call.
void settings::reset_working_values() {
  TotalWork = 0.0f;
  WorkDone = 0.0f;
  StopRequested = 0;
  ResultStream = nullptr;
  TestAllPairsLD = 1;
  ComputeMultiLocusEM = 0;
  ComputeMonoLocusEM = 0;
  PrintHeaders = 1;
  ProjectSamples = nullptr;
  ProjectStructure = nullptr;
  ProjectDistMat = nullptr;
  for (std::string& name : NullDistributionFiles) name.clear();
  LinkedLociFile = "ld_dis.xl";
  SignificanceLevelFST = 0.05f;
  SaveNullDistributions = 0;
  DiffTestSteps = 10000;
  DiffTestDememorisationSteps = 1000;
  DiffTestPrecision = 0.01f;
  DiffTestSignificanceLevel = 0.05f;
  PrintSignificantDifferences = 0;
  ProjectFileName.clear();
  ResultFileName.clear();
  BackupFileName.clear();
  CurrentTask.clear();
  RunAlleleDB = nullptr;
  AppendResults = 1;
  BrowseResults = 0;
}

void settings::reset_initial_values() {
  reset_working_values();
  reset_keyed_values();
}

// Returns 0 with every keyed value at its default when the section yields nothing, and 1
// otherwise, even if single values were refused. Each key is handled on its own, so one bad entry
// does not affect the others.
int settings::read_settings(std::string& file) {
  // The prefix goes into the caller's own string: "run.ini" comes back as "./run.ini".
  file = "./" + file;
  std::string section;
  if (platform::ini_read_section(file, kSection, section, 100) == 0) {
    // Working fields, among them the project and result file names, keep their values.
    reset_keyed_values();
    return 0;
  }
  // Built once, on the first call, by the same constructor as any other object, so it holds the
  // built-in values whatever this object contains.
  static const settings defaults;
  for (const Key& key : kKeys) {
    const std::string text = platform::ini_read_value(file, kSection, key.name, std::string(), 100);
    // A value the run cannot use is replaced by the built-in default, with a warning naming both.
    auto refuse = [&](const std::string& default_text, Msg message) {
      E.error(WARNING,
              "settings::read_settings() (" + std::string(key.name) + "=" + text + ", default " + default_text + " used)",
              message);
    };
    if (key.int_field) {
      const long v = platform::text_to_long(text);
      // Where long is wider than int, 3000000000 parses but does not fit the field. It is refused
      // here instead of being cut to another number by the cast.
      if (v >= INT_MIN && v <= INT_MAX) {
        this->*key.int_field = static_cast<int>(v);
      } else {
        this->*key.int_field = defaults.*key.int_field;
        refuse(std::to_string(defaults.*key.int_field), Msg::keyword_value_invalid);
      }
    } else {
      const double v = platform::text_to_double(text);
      Msg message = Msg::keyword_value_invalid;
      // This case comes before the range check, which would refuse the empty text with a warning.
      // A missing key is not reported.
      if (text.empty() && key.float_field == &settings::EpsilonValue) {
        // Read as 0 it would never end the EM: a missing threshold is the built-in one.
        EpsilonValue = defaults.EpsilonValue;
      } else if (acceptable_float(key.float_field, v, message)) {
        this->*key.float_field = static_cast<float>(v);
      } else {
        this->*key.float_field = defaults.*key.float_field;
        // Stream notation keeps small defaults readable in the warning: 1e-7f shows as 1e-07,
        // where std::to_string would give 0.000000.
        std::ostringstream shown;
        shown << defaults.*key.float_field;
        refuse(shown.str(), message);
      }
    }
    // Runs after both the accepted and the refused branch, so the pair stays opposite in either
    // case. A value of 0 gives 1, and any other value gives 0.
    if (key.int_field == &settings::UseOriginalHaplotypicInformation)
      NoOriginalHaplotypicInformation = UseOriginalHaplotypicInformation == 0 ? 1 : 0;
  }
  return 1;
}

// Writes the keyed values one at a time in table order, in a form that read_settings() can parse
// again. Working fields are not written.
void settings::print_settings(std::string& file) {
  // Only a bare name gets the prefix, so a name already changed by read_settings() stays as it is.
  // The change is visible to the caller.
  if (file.find('/') == std::string::npos) file = "./" + file;
  // Large enough for any finite float: FLT_MAX in "%f" needs 39 digits, a point and 6 decimals,
  // plus a possible sign and the end mark.
  char text[64];
  for (const Key& key : kKeys) {
    // This key is read but not written.
    if (key.int_field == &settings::Divergencetime) continue;
    if (key.int_field) {
      std::snprintf(text, sizeof text, "%d", this->*key.int_field);
    } else {
      // With "%f" the default 1e-7 would be written as 0.000000, and the next read would refuse it
      // because the epsilon must be above 0. With "%e" it becomes 1.000000e-07.
      const bool exponent = key.float_field == &settings::EpsilonValue ||
                            key.float_field == &settings::FrequencyThreshold;
      std::snprintf(text, sizeof text, exponent ? "%e" : "%f", static_cast<double>(this->*key.float_field));
    }
    platform::ini_write_value(file, kSection, key.name, text);
  }
}

// Derives four file names from the project name: "pop.arp" gives pop.va, pop.vb, pop.vc and
// pop.vd. ProjectFileName must be set first, and reset_working_values() clears both it and the
// results.
void settings::build_sigm_histo_f_name() {
  static const char* const kSuffixes[4] = {".va", ".vb", ".vc", ".vd"};
  // Without a dot, find() returns npos and substr() takes the whole name.
  const std::string base = ProjectFileName.substr(0, ProjectFileName.find('.'));
  for (int i = 0; i < 4; ++i) NullDistributionFiles[i] = base + kSuffixes[i];
}

// Prints an n x n table with a row and a column for each entry of numbers, which must hold at
// least n locus numbers. Returns 0 and writes nothing when there is no result stream or no number
// list.
int settings::print_diseq_table(int* /*first*/, TriMat& pvalues, int n, int* numbers) {
  if (ResultStream == nullptr || numbers == nullptr) return 0;
  std::ostream& os = *ResultStream;
  // The width of one cell without its separator: 7 leaves room for a p-value at 4 significant
  // digits, and 3 is for a plus or minus sign.
  const int w = PrintFlagHistogramLD == 1 ? 7 : (PrintFlagHistogramLD == 2 ? 3 : 2);
  os << "\nTable of significant linkage disequilibrium (significance level=";
  os.precision(4);
  {
    // General notation for this value whatever the stream's notation flags; precision 4 stays.
    const std::ios::fmtflags flags = os.flags();
    // With neither fixed nor scientific set, 0.05 prints as 0.05. Under fixed it would be 0.0500.
    os.unsetf(std::ios::floatfield);
    os << SignificanceLevelLD;
    os.flags(flags);
  }
  os << "):\n\n";
  // The 10 spaces match the row head, 8 + 2 characters wide, and each column adds w + 1 dashes.
  // With n = 3 and w = 3 that makes 12 dashes. A negative n counts as 0, since the cast would make
  // it a huge length.
  const std::string rule = std::string(10, ' ') + std::string(static_cast<std::size_t>(n > 0 ? n : 0) *
                                                              static_cast<std::size_t>(w + 1), '-');
  os << rule << std::endl;
  os << std::setw(8) << "Locus  #" << std::setw(2) << "|";
  for (int k = 0; k < n; ++k) os << std::setw(w) << numbers[k] << "|";
  os << std::endl;
  os << rule << std::endl;
  for (int r = 0; r < n; ++r) {
    os << std::setw(8) << numbers[r] << std::setw(2) << "|";
    for (int c = 0; c < n; ++c) {
      // Compares locus numbers, not positions, so a number listed twice gets the star off the
      // diagonal as well.
      if (numbers[r] == numbers[c]) {
        os << std::setw(w) << "*" << " ";
        continue;
      }
      // The matrix is indexed by position in the table, not by locus number. Each pair is looked
      // up in both orders, so both halves of the table are filled.
      const float p = pvalues(r, c);
      // In the sign form, a p-value equal to the level prints as a minus, because the test is
      // strict.
      if (PrintFlagHistogramLD == 1) os << std::setw(w) << p << " ";
      else if (PrintFlagHistogramLD == 2) os << std::setw(w) << (p < SignificanceLevelLD ? "+" : "-") << " ";
    }
    os << std::endl;
  }
  return 1;
}

// The total is tested first to avoid dividing by zero before the work is known. With WorkDone 30
// and TotalWork 120 the text ends in (25%).
void settings::print_message() {
  // The progress text is composed but shown nowhere.
  const float percent = TotalWork > 0.0f ? 100.0f * WorkDone / TotalWork : 0.0f;
  char text[256];
  // The task name is cut at 200 characters, which leaves room in the buffer for the percentage.
  std::snprintf(text, sizeof text, "%.200s (%.0f%%)", CurrentTask.c_str(), static_cast<double>(percent));
  (void)text;
}

void settings::print_info(const char* text) {
  // A null pointer is replaced by an empty text, since std::string cannot be built from null.
  const std::string copy = text ? text : "";
  (void)copy;
}

// The result ends in a slash, so a file name can be appended directly.
std::string current_directory() {
  std::error_code ec;
  // The overload with an error code does not throw when the directory cannot be determined, for
  // instance after it was removed. The relative "./" then stands in.
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (ec) return "./";
  std::string dir = cwd.string();
  // The root directory already ends in a slash and stays "/".
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

int Listen2World() { return 0; }

// Lets callers write results without testing for a stream: a null settings pointer or an unset
// ResultStream leads to a stream that discards its output.
std::ostream& result_stream(const settings* s) {
  // A stream without a buffer is in the bad state from the start, so insertions do nothing. It is
  // static because the function returns a reference to it, and all callers without a result stream
  // share it.
  static std::ostream dropped(nullptr);
  return s != nullptr && s->ResultStream != nullptr ? *s->ResultStream : dropped;
}
