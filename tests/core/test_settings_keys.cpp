// Every key of the run settings: its built-in default, and the field it fills when it is read from
// the file under its own name.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/settings.h"
#include "tests/support/test_support.h"

namespace {

// One key of the run settings. The variant holds a pointer to either an int or a float member, so
// one table can list both kinds; built_in is a double because it holds both kinds of default
// without loss beyond the later narrowing to float.
struct KeyCase {
  const char* name;
  std::variant<int settings::*, float settings::*> field;
  double built_in;
};

// The key text and the member pointer come from the same token, so a table row cannot pair a key
// with another field. The declared type of the member selects the variant alternative.
#define INT_KEY(name, value) {#name, &settings::name, value}
#define FLOAT_KEY(name, value) {#name, &settings::name, value}

// Position matters: EveryKeyFillsItsOwnField derives the value it writes from the index.
// HardyWeinbergTestType at index 0 gets 3, PrecisionOnPValueHW at index 4 gets 7/128, and the last
// key at index 54 gets 57.
const std::vector<KeyCase> kKeys = {
    INT_KEY(HardyWeinbergTestType, 0),
    INT_KEY(MakeHWExactTest, 0),
    INT_KEY(MarkovChainStepsHW, 100000),
    INT_KEY(MarkovChainDememorisationStepsHW, 1000),
    FLOAT_KEY(PrecisionOnPValueHW, 0.01),
    INT_KEY(SignificanceLevelHW, 2),
    INT_KEY(TypeOfTestHW, 0),
    INT_KEY(LinkageDisequilibriumTestType, 0),
    INT_KEY(MakeExactTestLD, 0),
    INT_KEY(MarkovChainStepsLD, 100000),
    INT_KEY(MarkovChainDememorisationStepsLD, 1000),
    FLOAT_KEY(PrecisionOnPValueLD, 0.01),
    FLOAT_KEY(SignificanceLevelLD, 0.05),
    INT_KEY(PrintFlagHistogramLD, 0),
    INT_KEY(InitialCondEMLD, 10),
    INT_KEY(ComputeDvalues, 0),
    INT_KEY(ComputeStandardDiversityIndices, 0),
    INT_KEY(DistanceMethod, 0),
    FLOAT_KEY(GammaAValue, 0),
    INT_KEY(ComputeTheta, 0),
    INT_KEY(MismatchDistanceMethod, 0),
    FLOAT_KEY(MismatchGammaAValue, 0),
    INT_KEY(PrintPopDistMat, 0),
    INT_KEY(InitialConditionsEM, 50),
    INT_KEY(MaximumNumOfIterationsEM, 5000),
    INT_KEY(RecessiveAllelesEM, 0),
    INT_KEY(CompactHaplotypeDataBaseEM, 0),
    INT_KEY(NumBootstrapReplicatesEM, 0),
    INT_KEY(NumInitCondBootstrapEM, 10),
    INT_KEY(ComputeAllSubHaplotypesEM, 0),
    FLOAT_KEY(EpsilonValue, 1e-7),
    FLOAT_KEY(FrequencyThreshold, 1e-5),
    INT_KEY(ComputeConventionalFST, 0),
    INT_KEY(IncludeIndividualLevel, 0),
    INT_KEY(ComputeDistanceMatrixAMOVA, 1),
    INT_KEY(DistanceMethodAMOVA, 0),
    FLOAT_KEY(GammaAValueAMOVA, 0),
    INT_KEY(PrintDistanceMatrix, 0),
    INT_KEY(TestSignificancePairewiseFST, 0),
    INT_KEY(NumPermutationsFST, 100),
    INT_KEY(Divergencetime, 0),
    INT_KEY(ComputePairwiseFST, 0),
    INT_KEY(TestSignificanceAMOVA, 0),
    INT_KEY(NumPermutationsAMOVA, 1000),
    INT_KEY(EwensWattersonHomozygosityTest, 0),
    INT_KEY(NumIterationsNeutralityTests, 1000),
    INT_KEY(NumSimulFuTest, 1000),
    INT_KEY(TaskNumber, 0),
    FLOAT_KEY(DeletionWeight, 1.0),
    FLOAT_KEY(TransitionWeight, 1.0),
    FLOAT_KEY(TranversionWeight, 1.0),
    FLOAT_KEY(AllowedLevelOfMissingData, 0.05),
    INT_KEY(GameticPhaseIsKnown, 0),
    INT_KEY(UseOriginalHaplotypicInformation, 0),
    INT_KEY(EliminateRedondHaplodefs, 0),
};

// get_if yields a pointer to the stored member pointer, hence the double dereference. An int
// converts to double exactly; a float such as 0.01 keeps its float rounding, so callers compare
// with EXPECT_FLOAT_EQ and not for exact equality.
double value_of(const settings& s, const KeyCase& k) {
  if (auto p = std::get_if<int settings::*>(&k.field)) return s.**p;
  return s.*std::get<float settings::*>(k.field);
}

// Two counts are needed: a key listed twice in place of another would keep the table at 55 rows
// but leave 54 names in the set.
TEST(SettingsKeys, TheTableHoldsFiftyFiveDistinctKeys) {
  std::set<std::string> names;
  for (const KeyCase& k : kKeys) names.insert(k.name);
  EXPECT_EQ(kKeys.size(), 55u);
  EXPECT_EQ(names.size(), 55u);
}

// No file is read here, so the values come from construction alone.
TEST(SettingsKeys, EveryKeyHasItsBuiltInDefault) {
  const settings s;
  for (const KeyCase& k : kKeys) EXPECT_FLOAT_EQ(value_of(s, k), k.built_in) << k.name;
}

// No value written equals the default of its own key, so a key that is ignored fails just as one
// read into the wrong field does.
TEST(SettingsKeys, EveryKeyFillsItsOwnField) {
  testsupport::TempDir dir;
  // A distinct value per key, so that a key read into another field shows; the real values are
  // fractions (i + 3) / 128, which every float key accepts.
  auto real_of = [](std::size_t i) { return static_cast<double>(i + 3) / 128.0; };
  std::string text = "[Setting for Calculations]\n";
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    const bool is_int = std::holds_alternative<int settings::*>(kKeys[i].field);
    char real[32];
    // Seven decimals write every multiple of 1/128 exactly, since 1/128 is 0.0078125; index 4
    // gives 0.0546875.
    std::snprintf(real, sizeof real, "%.7f", real_of(i));
    text += std::string(kKeys[i].name) + "=" + (is_int ? std::to_string(i + 3) : std::string(real)) + "\n";
  }
  testsupport::write_file("run.zrs", text);
  settings s;
  std::string file = "run.zrs";
  s.read_settings(file);
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    const bool is_int = std::holds_alternative<int settings::*>(kKeys[i].field);
    EXPECT_FLOAT_EQ(value_of(s, kKeys[i]), is_int ? static_cast<double>(i + 3) : real_of(i)) << kKeys[i].name;
  }
  EXPECT_EQ(s.NoOriginalHaplotypicInformation, 0);  // UseOriginalHaplotypicInformation was set
}

// An expected 0, as for "x12" or an empty value, differs from the built-in 50, so it shows that
// the key was assigned and not skipped. "0x1F" stops at the x and "1e3" at the e, because only
// decimal digits count.
TEST(SettingsKeys, IntegerKeysTakeTheLeadingDigitsOnly) {
  testsupport::TempDir dir;
  const struct {
    const char* text;
    int expected;
  } cases[] = {{"42", 42}, {"42abc", 42}, {"7.9", 7}, {"1e3", 1}, {"  12 34", 12}, {"x12", 0}, {"", 0},
               {"-5", -5}, {"+8", 8},     {"0x1F", 0}};
  for (const auto& c : cases) {
    testsupport::write_file("run.zrs", std::string("[Setting for Calculations]\nInitialConditionsEM=") + c.text + "\n");
    // A new object per case keeps the result of one text from passing for that of the next.
    settings s;
    std::string file = "run.zrs";
    s.read_settings(file);
    EXPECT_EQ(s.InitialConditionsEM, c.expected) << "\"" << c.text << "\"";
  }
}

}  // namespace
