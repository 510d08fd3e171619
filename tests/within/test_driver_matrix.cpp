// The distance-matrix step (TaskNumber 0x800) of the per-sample drivers against independent values.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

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
using withintest::read_csv;

class DriverMatrix : public withintest::DriverTest {
protected:
  void SetUp() override {
    DriverTest::SetUp();
    s.TaskNumber = 0x800;
    s.UseOriginalHaplotypicInformation = 1;
    s.AllowedLevelOfMissingData = 0.5f;
    s.GammaAValueAMOVA = 0.0f;
  }
};

TEST_F(DriverMatrix, DnaDistancesAndDeviationsMatchApe) {
  std::map<std::string, std::vector<std::string>> alignments;
  for (const auto& r : read_csv("data/dna_alignments.csv")) alignments[r.at("alignment")].push_back(r.at("sequence"));
  // One driver run per alignment, method and gamma; the rows of that run hold every pair.
  std::map<std::string, std::vector<withintest::Row>> runs;
  for (const auto& r : read_csv("data/dna_distances_ape.csv"))
    runs[r.at("alignment") + "/" + r.at("method") + "/" + r.at("gamma")].push_back(r);
  ASSERT_GE(runs.size(), 36u);
  for (const auto& [key, rows] : runs) {
    SCOPED_TRACE(key + " " + rows.front().at("model"));
    const auto& seqs = alignments.at(rows.front().at("alignment"));
    Haplotypes h;
    PopulDNA p;
    p.profile.DataType = DNA;
    for (std::size_t k = 0; k < seqs.size(); ++k) add(p, h.text("h" + std::to_string(k), seqs[k]), 1);
    s.DistanceMethodAMOVA = std::stoi(rows.front().at("method"));
    s.GammaAValueAMOVA = std::stof(rows.front().at("gamma"));
    p.test_methods(s);
    ASSERT_TRUE(p.DistanceMatrix);
    const RectMat& M = *p.DistanceMatrix;
    ASSERT_EQ(M.rows, static_cast<int>(seqs.size()));
    // Per-site distances come out per sequence.
    const double L = s.DistanceMethodAMOVA != 0 ? static_cast<double>(seqs.front().size()) : 1.0;
    EXPECT_EQ(p.NbUsableLoci, static_cast<int>(seqs.front().size()));
    // ape's variances of the gamma forms of JC69 and TN93 follow other formulas.
    const std::string& model = rows.front().at("model");
    const bool ape_variance = !(s.GammaAValueAMOVA != 0.0f && (model == "JC69" || model == "TN93"));
    for (const auto& r : rows) {
      const int i = std::stoi(r.at("i")), j = std::stoi(r.at("j"));
      const double d = std::stod(r.at("distance")) * L;
      const double sd = std::sqrt(std::stod(r.at("variance"))) * L;
      EXPECT_NEAR(M(i, j), d, 2e-4 * std::max(1.0, d)) << i << "," << j;
      if (ape_variance) {
        EXPECT_NEAR(M(j, i), sd, 2e-4 * std::max(1.0, sd)) << i << "," << j;
      }
      EXPECT_EQ(M(i, i), 0.0);
    }
  }
  EXPECT_EQ(result.str(), "");  // the 0x800 step writes nothing into the result stream
}

// Independent count over the usable sites: substitutions always, indels when they weigh.
struct RflpCase {
  int method;
  float deletion_weight;
};

TEST_F(DriverMatrix, RflpCountsAndProportions) {
  const std::vector<std::string> seqs = {"110100101-", "1001001110", "11-1001011", "0101001?11"};
  for (const RflpCase c : {RflpCase{0, 1.0f}, RflpCase{1, 1.0f}, RflpCase{0, 0.0f}, RflpCase{1, 0.0f}}) {
    SCOPED_TRACE("method " + std::to_string(c.method) + " weight " + std::to_string(c.deletion_weight));
    Haplotypes h;
    PopulRFLP p;
    p.profile.DataType = RFLP;
    for (std::size_t k = 0; k < seqs.size(); ++k) add(p, h.text("r" + std::to_string(k), seqs[k]), 2);
    s.DistanceMethodAMOVA = c.method;
    s.DeletionWeight = c.deletion_weight;
    p.test_methods(s);
    ASSERT_TRUE(p.DistanceMatrix);
    const RectMat& M = *p.DistanceMatrix;
    // The sites are classified before the step takes DeletionWeight, with the weight of a new
    // sample (1): the reference gap at site 9 keeps the site, which then counts substitutions only.
    const int S = 10;
    EXPECT_EQ(p.NbUsableLoci, S);
    EXPECT_EQ(p.deletion_weight, c.deletion_weight);
    for (int i = 1; i < 4; ++i)
      for (int j = 0; j < i; ++j) {
        int diff = 0;
        for (int k = 0; k < 10; ++k) {
          const char a = seqs[i][k], b = seqs[j][k];
          if (a == b || a == '?' || b == '?') continue;
          if ((a == '-' || b == '-') && c.deletion_weight <= 0.0f) continue;
          ++diff;
        }
        const double pr = static_cast<double>(diff) / S;
        const double d = c.method == 1 ? pr * S : diff;
        const double sd = c.method == 1 ? std::sqrt(pr * (1 - pr) / S) * S : std::sqrt(pr * (1 - pr) * S);
        EXPECT_NEAR(M(i, j), d, 1e-5) << i << "," << j;
        EXPECT_NEAR(M(j, i), sd, 1e-5) << i << "," << j;
      }
  }
  EXPECT_NE(log_stream.str().find("\t\tComputing matrix of inter-haplotypic distances ...\n"), std::string::npos);
  EXPECT_NE(log_stream.str().find("\t\tdone!\n"), std::string::npos);
}

TEST_F(DriverMatrix, MicrosatModesMatchRDist) {
  std::vector<std::string> alleles;
  for (const auto& r : read_csv("data/microsat_haplotypes.csv")) alleles.push_back(r.at("alleles"));
  const auto expected = read_csv("data/microsat_distances_dist.csv");
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    Haplotypes h;
    PopulMicrosat p;
    p.profile.DataType = MICROSAT;
    for (std::size_t k = 0; k < alleles.size(); ++k) add(p, h.alleles("m" + std::to_string(k), alleles[k]), 1);
    s.DistanceMethodAMOVA = mode;
    p.test_methods(s);
    EXPECT_EQ(p.distance_mode, mode);
    ASSERT_TRUE(p.DistanceMatrix);
    int checked = 0;
    for (const auto& r : expected) {
      if (std::stoi(r.at("mode")) != mode) continue;
      const int i = std::stoi(r.at("i")), j = std::stoi(r.at("j"));
      EXPECT_DOUBLE_EQ((*p.DistanceMatrix)(i, j), std::stod(r.at("distance"))) << i << "," << j;
      EXPECT_EQ((*p.DistanceMatrix)(j, i), 0.0);
      ++checked;
    }
    EXPECT_EQ(checked, 21);
  }
}

TEST_F(DriverMatrix, StandardCountsLociWithDifferentKnownAlleles) {
  const std::vector<std::string> data = {"a b c d", "a x c ?", "y b z d", "? x c e"};
  Haplotypes h;
  PopulStandard p;
  p.profile.DataType = STANDARD;
  for (std::size_t k = 0; k < data.size(); ++k) add(p, h.alleles("s" + std::to_string(k), data[k]), 3);
  p.test_methods(s);
  ASSERT_TRUE(p.DistanceMatrix);
  auto word = [&](int i, int l) { return data[i].substr(2 * l, 1); };
  for (int i = 1; i < 4; ++i)
    for (int j = 0; j < i; ++j) {
      int k = 0;
      for (int l = 0; l < 4; ++l)
        if (word(i, l) != "?" && word(j, l) != "?" && word(i, l) != word(j, l)) ++k;
      EXPECT_EQ((*p.DistanceMatrix)(i, j), k) << i << "," << j;
    }
  EXPECT_EQ(p.MaxDistance, 3);
}

TEST_F(DriverMatrix, MatrixFileNameIsFormedAndNoFileWritten) {
  Haplotypes h;
  PopulStandard p;
  p.name = "population of the north";
  p.profile.DataType = STANDARD;
  add(p, h.alleles("s0", "a b"), 2);
  add(p, h.alleles("s1", "a c"), 1);
  p.test_methods(s);
  ASSERT_TRUE(p.DistanceMatrix);
  EXPECT_EQ(p.DistanceFileName, "populahtr.dis");
  EXPECT_FALSE(std::filesystem::exists(p.DistanceFileName));
}

TEST_F(DriverMatrix, ConventionalFstMatrices) {
  s.ComputeConventionalFST = 1;
  {
    // DNA: distinct haplotypes always differ.
    Haplotypes h;
    PopulDNA p;
    p.profile.DataType = DNA;
    add(p, h.text("a", "ACGT"), 2);
    add(p, h.text("b", "ACGT"), 1);
    add(p, h.text("c", "TTTT"), 1);
    p.test_methods(s);
    ASSERT_TRUE(p.DistanceMatrix);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_EQ((*p.DistanceMatrix)(i, j), j < i ? 1.0 : 0.0);
  }
  {
    // Microsatellites: only a usable locus with two known different alleles counts.
    Haplotypes h;
    PopulMicrosat p;
    p.profile.DataType = MICROSAT;
    s.AllowedLevelOfMissingData = 0.3f;
    add(p, h.alleles("a", "10 20 ?"), 1);
    add(p, h.alleles("b", "10 ? 31"), 1);
    add(p, h.alleles("c", "12 20 ?"), 1);
    add(p, h.alleles("d", "10 20 ?"), 1);
    p.test_methods(s);  // locus 2 is missing in 3 of 4 copies: unusable
    ASSERT_TRUE(p.DistanceMatrix);
    const RectMat& M = *p.DistanceMatrix;
    EXPECT_EQ(M(1, 0), 0.0);
    EXPECT_EQ(M(2, 0), 1.0);
    EXPECT_EQ(M(2, 1), 1.0);
    EXPECT_EQ(M(3, 0), 0.0);
    EXPECT_EQ(M(3, 2), 1.0);
  }
  {
    Haplotypes h;
    PopulStandard p;
    p.profile.DataType = FREQUENCY;
    add(p, h.alleles("a", "x"), 1);
    add(p, h.alleles("b", "y"), 1);
    p.test_methods(s);
    ASSERT_TRUE(p.DistanceMatrix);
    EXPECT_EQ(p.DistanceMatrix->constant_mode, 1);
    EXPECT_EQ((*p.DistanceMatrix)(7, 7), 0.0);
    EXPECT_EQ((*p.DistanceMatrix)(9, 3), 1.0);
  }
  EXPECT_EQ(errors(), "");
}

TEST_F(DriverMatrix, StepLogsInTheOrderOfTheFrame) {
  Haplotypes h;
  PopulDNA dna;
  dna.profile.DataType = DNA;
  add(dna, h.text("a", "ACGT"), 2);
  add(dna, h.text("b", "ACGA"), 1);
  dna.test_methods(s);
  EXPECT_EQ(withintest::masked(log_stream.str()),
            "\t\tComputing matrix of inter-haplotypic distances ...\n"
            "\t\t\tData are ok after check \n"
            "\t\t\tExamining mutation occurrence pattern ...\n"
            "\t\tdone ! (<ms> ms)\n");
  EXPECT_EQ(s.CurrentTask, "Computing matrix of inter-haplotypic distances ...");
  log_stream.str("");
  PopulStandard st;
  st.profile.DataType = STANDARD;
  add(st, h.alleles("x", "1 2"), 1);
  add(st, h.alleles("y", "1 3"), 1);
  st.test_methods(s);
  EXPECT_EQ(withintest::masked(log_stream.str()),
            "\t\tComputing matrix of inter-haplotypic distances ...\n"
            "\t\t\tData are ok after check \n"
            "\t\t\tExamining mutation occurrence pattern ...\n"
            "\t\t\tdone ! (<ms> ms)\n"
            "\t\tBeginning distance computations ...\n"
            "\t\tdone ! (<ms> ms)\n"
            "\t\tdone!\n");
  EXPECT_EQ(result.str(), "");
  EXPECT_EQ(errors(), "");
}

// A matrix that cannot be computed is not left behind.
TEST_F(DriverMatrix, RefusedMatricesLeaveNone) {
  {
    Haplotypes h;
    PopulDNA p;
    p.profile.DataType = DNA;
    add(p, h.text("a", "ACGT"), 1);
    add(p, h.text("b", "ACG"), 1);
    p.DistanceMatrix = std::make_unique<RectMat>(2, 2);
    p.test_methods(s);
    EXPECT_FALSE(p.DistanceMatrix);
  }
  {
    Haplotypes h;
    PopulMicrosat p;
    p.profile.DataType = MICROSAT;
    add(p, h.alleles("a", "12 a14"), 1);
    add(p, h.alleles("b", "12 16"), 1);
    p.test_methods(s);
    EXPECT_FALSE(p.DistanceMatrix);
  }
  {
    // Every RFLP site missing too often: no usable site.
    Haplotypes h;
    PopulRFLP p;
    p.profile.DataType = RFLP;
    s.AllowedLevelOfMissingData = 0.0f;
    add(p, h.text("a", "1?"), 1);
    add(p, h.text("b", "?0"), 1);
    p.test_methods(s);
    EXPECT_FALSE(p.DistanceMatrix);
  }
  EXPECT_EQ(errors(),
            "   1 <WARNING # 1> from function \"PopulDNA::check_data()\" : DNA sequences have different lengths\n"
            "   2 <ERROR # 1> from function \"PopulDNA::compute_distance_matrix(ofstream)\" : distance matrix could "
            "not be computed\n"
            "   3 <ERROR # 2> from function \"PopulMicrosat::compute_distance_matrix()\" : microsatellite allele not "
            "coded as an integer value\n"
            "   4 <ERROR # 3> from function \"PopulRFLP::compute_distance_matrix(ofstream)\" : distance matrix could "
            "not be computed\n");
}

}  // namespace
