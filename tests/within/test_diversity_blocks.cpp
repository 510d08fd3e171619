// The diversity blocks of the drivers on the cases their layouts single out: every gene copy
// different, large samples, intervals that could not be computed, refusals and the stop path.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "engine/within/popul_dna.h"
#include "engine/within/popul_microsat.h"
#include "engine/within/popul_rflp.h"
#include "engine/within/popul_standard.h"
#include "tests/within/within_test_util.h"

namespace {

using withintest::add;
using withintest::Haplotypes;

class DiversityBlocks : public withintest::DriverTest {
protected:
  Haplotypes h;
  void SetUp() override {
    DriverTest::SetUp();
    s.PrintHeaders = 0;
    s.UseOriginalHaplotypicInformation = 0;
    s.AllowedLevelOfMissingData = 0.05f;
    // The value is a sum of bits, one for each estimator: 1 asks for theta(Hom), 4 for theta(k),
    // and 2 and 8 for theta(S) and theta(Pi), so 15 asks for all four.
    s.ComputeTheta = 15;
    // This count is static in PopGenetics and outlives a test. Setting it to 0 before and after
    // keeps one test from relying on what another has left.
    PopGenetics::_B_num_exist = 0;
  }
  void TearDown() override {
    PopGenetics::_B_num_exist = 0;
    DriverTest::TearDown();
  }
};

// The maker receives the settings as well, so a case can choose its blocks and options together
// with its sample. It returns the base class because the cases use different drivers.
struct TextCase {
  const char* name;
  std::function<std::unique_ptr<PopGenetics>(Haplotypes&, settings&)> make;
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

// P selects the driver class and type the data code stored in the profile; the caller has to pass
// a matching pair. The ids h0, h1 and so on follow the order of the list.
template <class P>
std::unique_ptr<PopGenetics> sequences(Haplotypes& h, std::initializer_list<std::pair<const char*, int>> seqs,
                                       DataTypeCode type) {
  auto p = std::make_unique<P>();
  p->name = "s";
  p->profile.DataType = type;
  int i = 0;
  for (const auto& [seq, count] : seqs) add(*p, h.text("h" + std::to_string(i++), seq), count);
  return p;
}

// Each haplotype has one allele of its own, so the sample has as many alleles as haplotypes and
// haplotypes * copies gene copies.
std::unique_ptr<PopGenetics> standard(Haplotypes& h, int haplotypes, int copies) {
  auto p = std::make_unique<PopulStandard>();
  p->name = "s";
  p->profile.DataType = STANDARD;
  for (int i = 0; i < haplotypes; ++i) add(*p, h.alleles("a" + std::to_string(i), "A" + std::to_string(i)), copies);
  return p;
}

TEST_F(DiversityBlocks, TextsOfTheSingledOutCases) {
  // The rule is as long as the banner title up to its colon, without the sample name: "== Mismatch
  // distribution :" has 26 characters.
  const std::string rule26(26, '=');
  const std::vector<TextCase> cases = {
      {"dna every copy different",
       [](Haplotypes& h, settings& s) {
         s.TaskNumber = 0x2;
         // Three different copies leave theta(Hom) and theta(k) without a value, but the other two
         // estimators still work. Sites 0 and 3 vary, so theta(S) = 2 / 1.5 = 1.333333. Each site
         // differs in 2 of the 3 pairs, so theta(Pi) = 4 / 3.
         return sequences<PopulDNA>(h, {{"ACGT", 1}, {"ACGA", 1}, {"GCGT", 1}}, DNA);
       },
       {"\nUnable to compute theta(Hom) when all gene copies are different\n"
        "\nUnable to compute theta(k) when all gene copies are different\n"
        "\n         Theta(S) :     1.333333\n",
        "\n        Theta(Pi) :     1.333333\n"},
       {"Theta(Hom) :"}},
      {"rflp every copy different, one line whatever the bits",
       [](Haplotypes& h, settings& s) {
         s.TaskNumber = 0x2;
         s.ComputeTheta = 0;
         return sequences<PopulRFLP>(h, {{"0101", 1}, {"0111", 1}}, RFLP);
       },
       {"processes)\n\nUnable to compute theta(Hom) and theta(k) when all gene copies are different\n"},
       {"Theta(S)"}},
      {"dna method 9 and gamma a in both blocks",
       [](Haplotypes& h, settings& s) {
         s.TaskNumber = 0x2 | 0x4;
         s.ComputeTheta = 0;
         // The molecular diversity and mismatch blocks each read their own method and gamma value,
         // so both pairs are set. The first block prints a with two decimals and the second with
         // six.
         s.DistanceMethod = s.MismatchDistanceMethod = 9;
         s.GammaAValue = s.MismatchGammaAValue = 0.5f;
         return sequences<PopulDNA>(h, {{"ACGT", 2}, {"ACGA", 1}}, DNA);
       },
       {"Distance method                              : DIFF (Gamma correction : a=0.50)\n",
        "Distance method : Pairwise difference (Gamma correction : a=0.500000)\n\n"},
       {}},
      {"dna method 9 counts the differences, unscaled",
       [](Haplotypes& h, settings& s) {
         s.TaskNumber = 0x2;
         s.ComputeTheta = 0;
         s.DistanceMethod = 9;
         // Of the three pairs, two differ at one site, so the mean is 2 / 3 = 0.666667. The text
         // that must be absent, 2.666667, is that mean multiplied by the four sites.
         return sequences<PopulDNA>(h, {{"ACGT", 2}, {"ACGA", 1}}, DNA);
       },
       {"Mean number of pairwise differences          :     0.666667"},
       {"2.666667"}},
      {"sample of 2000: theta(k) without its interval nor a line end",
       [](Haplotypes& h, settings& s) {
         s.TaskNumber = 0x2;
         s.ComputeTheta = 4;
         // Two alleles in 2 * 1000 = 2000 copies. The second absent string proves that no line end
         // follows the value.
         return standard(h, 2, 1000);
       },
       {"\n         Theta(k) :     0.125173"},
       {"95 %", "Theta(k) :     0.125173\n"}},
      {"interval that needs more than 500 columns",
       [](Haplotypes& h, settings& s) {
         s.TaskNumber = 0x2;
         s.ComputeTheta = 4;
         // 495 alleles in 1485 copies. Both limits have to read "not computed"; 3.40282 would be
         // the leading digits of FLT_MAX printed as if it were a limit.
         return standard(h, 495, 3);
       },
       {"\n95 % confidence interval limits for theta(k) : [ not computed, not computed ]\n"},
       {"100000000", "3.40282"}},
      {"microsatellite: one line for theta(S), theta(k) and theta(Pi)",
       [](Haplotypes& h, settings& s) {
         s.TaskNumber = 0x2;
         // 14 = 2 + 4 + 8 asks for every estimator except theta(Hom), and one joint line answers
         // for all three.
         s.ComputeTheta = 14;
         auto p = std::make_unique<PopulMicrosat>();
         add(*p, h.alleles("m1", "100 120"), 5);
         return std::unique_ptr<PopGenetics>(std::move(p));
       },
       {"processes)\n\nUnable to compute some theta values for microsatellite data type\n"},
       {"Theta(Hom)"}},
      {"microsatellite of one haplotype: stepwise theta(Hom) 0",
       [](Haplotypes& h, settings& s) {
         s.TaskNumber = 0x2;
         s.ComputeTheta = 1;
         auto p = std::make_unique<PopulMicrosat>();
         // Five copies of one haplotype have homozygosity 1, for which the stepwise estimate (1 /
         // F^2 - 1) / 2 is 0. It is a computed value and is printed as such.
         add(*p, h.alleles("m1", "100 120"), 5);
         return std::unique_ptr<PopGenetics>(std::move(p));
       },
       {"\nPure stepwise mutation model:\n\n       Theta(Hom) :     0.000000\n"},
       {}},
      {"unequal sequences: no mismatch table",
       [](Haplotypes& h, settings& s) {
         s.TaskNumber = 0x4;
         return sequences<PopulDNA>(h, {{"ACGT", 2}, {"ACG", 1}}, DNA);
       },
       {"Mismatch distribution cannot be computed: no usable distance matrix\n"},
       {"#Diff."}},
      {"frequency data: mismatch refused after the banner",
       [](Haplotypes& h, settings& s) {
         s.TaskNumber = 0x4;
         auto p = standard(h, 2, 3);
         // Overwrites the STANDARD code set by the helper, so that the refusal depends on the data
         // type alone.
         p->profile.DataType = FREQUENCY;
         return p;
       },
       {"\n" + rule26 + "\n== Mismatch distribution : (s)\n" + rule26 +
        "\n\nMismatch distribution cannot be computed \nin case of FREQUENCY data type.\n"},
       {"#Diff."}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    result.str("");
    // The settings are shared by all cases, so whatever one maker changed is put back before the
    // next maker runs. TaskNumber is not reset here, so each maker has to set it. A case that
    // changes another setting needs that setting added to these lines.
    s.ComputeTheta = 15;
    s.DistanceMethod = s.MismatchDistanceMethod = 0;
    s.GammaAValue = s.MismatchGammaAValue = 0.0f;
    auto p = c.make(h, s);
    p->test_methods(s);
    const std::string text = result.str();
    for (const std::string& t : c.present) EXPECT_NE(text.find(t), std::string::npos) << t << "\n---\n" << text;
    for (const std::string& t : c.absent) EXPECT_EQ(text.find(t), std::string::npos) << t << "\n---\n" << text;
  }
}

TEST_F(DiversityBlocks, RecessiveDataAndTheStopPath) {
  Haplotypes h;
  auto p = standard(h, 2, 3);
  s.RecessiveAllelesEM = 1;
  s.TaskNumber = 0x1 | 0x2;
  p->test_methods(s);
  const std::string rule31(31, '=');
  // The whole output is compared, not searched, so the test also fails if a refused block prints
  // anything more. The six gene copies are 2 haplotypes of 3 copies.
  EXPECT_EQ(result.str(), "\n" + rule31 + "\n== Standard diversity indices : (s)\n" + rule31 +
                              "\n\nMost standard diversity indices cannot be computed \nfor recessive data\n\n"
                              "No. of gene copies in sample       : 6\n"
                              "Molecular diversity indices cannot be computed \nfor recessive data\n\n");

  // A stop request ends the driver after the block that saw it.
  result.str("");
  // The absence checks below read both streams, so both are emptied of the first run's text.
  log_stream.str("");
  s.RecessiveAllelesEM = 0;
  s.StopRequested = 1;
  // The standard indices come first and the mismatch block would follow. The first block still
  // finishes its output under the stop request: for counts 3 and 3, the gene diversity is 6/5 * (1
  // - 0.5) = 0.6.
  s.TaskNumber = 0x1 | 0x4;
  auto q = standard(h, 2, 3);
  q->test_methods(s);
  EXPECT_NE(result.str().find("Gene diversity           :  0.6000 +/-  0.1291\n"), std::string::npos) << result.str();
  EXPECT_EQ(result.str().find("Mismatch"), std::string::npos) << result.str();
  EXPECT_EQ(log_stream.str().find("mismatch"), std::string::npos) << log_stream.str();
}

}  // namespace
