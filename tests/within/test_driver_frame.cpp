// The frame of the per-sample drivers: header, refusals, redundancy pre-pass; the frequency list
// and the redundancy check; the printed distance matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "engine/within/hapl_freq.h"
#include "engine/within/popul_dna.h"
#include "engine/within/popul_microsat.h"
#include "engine/within/popul_rflp.h"
#include "engine/within/popul_standard.h"
#include "tests/within/within_test_util.h"

namespace {

using withintest::add;
using withintest::Haplotypes;

class DriverFrame : public withintest::DriverTest {
protected:
  void SetUp() override {
    DriverTest::SetUp();
    s.UseOriginalHaplotypicInformation = 0;
    s.AllowedLevelOfMissingData = 0.05f;
  }
};

std::string header(const std::string& name) {
  const std::string rule(79, '=');
  return "\n" + rule + "\n== Sample : \t" + name + "\n" + rule + "\n\n";
}

std::string refusal_U(const std::string& block) {
  return block + " cannot be computed \nin case of genotypic data with unknown gametic phase\n\n"
                 "We hope to change it in a future release...\n\n";
}

TEST_F(DriverFrame, UnphasedDataGetTheRefusalsInBlockOrder) {
  struct Case {
    std::unique_ptr<PopGenetics> pop;
    std::string ew;
    bool fu_then_ew;
  };
  std::vector<Case> cases;
  cases.push_back({std::make_unique<PopulDNA>(), "Ewens-Watterson tests", false});
  cases.push_back({std::make_unique<PopulRFLP>(), "Ewens-Watterson test", false});
  cases.push_back({std::make_unique<PopulMicrosat>(), "Ewens-Watterson test", true});
  cases.push_back({std::make_unique<PopulStandard>(), "Ewens-Watterson test", true});
  s.TaskNumber = 0x4 | 0x40 | 0x80 | 0x100 | 0x4000;
  for (Case& c : cases) {
    result.str("");
    log_stream.str("");
    c.pop->name = "pop1";
    c.pop->profile.GenotypicData = 1;
    c.pop->profile.GameticPhase = 0;
    c.pop->test_methods(s);
    // Microsatellite and standard data answer Tajima and Fu's Fs in their own blocks, whatever the phase.
    const bool standard = dynamic_cast<PopulStandard*>(c.pop.get()) != nullptr;
    const std::string rule(42, '=');
    const std::string own = "\n" + rule + "\n== Tajima's test of selective neutrality : (pop1)\n" + rule + "\n\n" +
                            (standard ? "\n\nTajima's test is not possible for standard data type\n\n\n"
                                      : "\n\n Tajima's test is not possible for Microsatellite data\n\n\n") +
                            "\n" + rule + "\n== Fu's Fs test of selective neutrality : (pop1)\n" + rule + "\n\n" +
                            (standard ? "\nFu's Fs test is not possible for standard data type\n\n\n"
                                      : "\n\n Fu's Fs test is not possible for Microsatellite data\n\n\n");
    const std::string expected = c.fu_then_ew ? header("pop1") + refusal_U("Mismatch distribution") + own +
                                                    refusal_U(c.ew) + refusal_U("Chakraborty's test")
                                              : header("pop1") + refusal_U("Mismatch distribution") +
                                                    refusal_U("Tajima's test") + refusal_U(c.ew) +
                                                    refusal_U("Chakraborty's test") + refusal_U("Fu's Fs test");
    EXPECT_EQ(result.str(), expected) << c.ew;
    EXPECT_EQ(log_stream.str(), "\nPopulation 'pop1' : \n");
  }
}

TEST_F(DriverFrame, HeaderAndRecessiveRefusal) {
  PopulDNA p;
  p.name = "rec";
  s.RecessiveAllelesEM = 0x172;  // the low byte is copied
  s.TaskNumber = 0x2;
  p.test_methods(s);
  EXPECT_EQ(p.recessive_em, 0x72);
  EXPECT_EQ(result.str(), header("rec") + "Molecular diversity indices cannot be computed \nfor recessive data\n\n");

  // No header without PrintHeaders, nor for the bits of the between-population analyses.
  for (int task : {0x200, 0x400, 0x800, 0x1000, 0x2000}) {
    result.str("");
    s.TaskNumber = task;
    s.PrintHeaders = 1;
    PopulStandard q;
    q.test_methods(s);
    EXPECT_EQ(result.str(), "") << task;
  }
  result.str("");
  s.PrintHeaders = 0;
  s.TaskNumber = 0x2;
  p.test_methods(s);
  EXPECT_EQ(result.str(), "Molecular diversity indices cannot be computed \nfor recessive data\n\n");
}

TEST_F(DriverFrame, PrePassMergesHaplotypesAtDistanceZero) {
  Haplotypes h;
  PopulDNA p;
  p.profile.DataType = DNA;
  add(p, h.text("h1", "ACGTAC"), 2);
  add(p, h.text("h2", "ACGTAG"), 1);
  add(p, h.text("h3", "ACGTAC"), 3);  // same sequence as h1
  add(p, h.text("h4", "ACGTAG"), 1);  // same as h2
  s.UseOriginalHaplotypicInformation = 1;
  s.TaskNumber = 0x1;
  s.PrintHeaders = 0;
  p.test_methods(s);
  ASSERT_EQ(p.haplo_list.size(), 2u);
  EXPECT_EQ(p.haplo_list[0].hapl->id, "h1");
  EXPECT_EQ(p.haplo_list[0].count, 5);
  EXPECT_EQ(p.haplo_list[1].hapl->id, "h2");
  EXPECT_EQ(p.haplo_list[1].count, 2);
  EXPECT_EQ(p.saved_entry_count, 4);
  EXPECT_EQ(p.entry_count, 2);
  EXPECT_EQ(withintest::masked(log_stream.str()),
            "\t\t\tData are ok after check \n"
            "\t\t\tExamining mutation occurrence pattern ...\n"
            "\t\t\tdone ! (<ms> ms)\n"
            "\t\t\tChecking haplotype redundancy from a computed distance matrix:\n"
            "\t\t\t\tDistance( h1 , h3 )=0\n"
            "\t\t\t\tDistance( h2 , h4 )=0\n"
            "\t\t\tThere are 2 pairs of haplotypes having different\n"
            "\t\t\tnames, but which are not actually different.\n"
            "\t\t\tThey will be identified, and there frequency updated.\n"
            "\t\tComputing standard diversity indices ...\n"
            "\t\tdone !\n");
  EXPECT_EQ(errors(), "");

  // Not with 0x800, nor for genotypic data: the count before merging is the count of entries.
  for (int genotypic : {0, 1}) {
    PopulDNA q;
    q.profile.GenotypicData = genotypic;
    add(q, h.text("a", "AC"), 1);
    add(q, h.text("b", "AC"), 1);
    s.TaskNumber = genotypic ? 0x1 : 0x800;
    q.entry_count = 2;
    q.test_methods(s);
    EXPECT_EQ(q.haplo_list.size(), 2u);
    EXPECT_EQ(q.saved_entry_count, 2);
  }
}

TEST_F(DriverFrame, RedundancyCheckComparesOnlyWithUnmergedHaplotypes) {
  // A-B and B-C at distance 0, A-C not.
  Haplotypes h;
  PopGenetics p;
  add(p, h.text("A", ""), 1);
  add(p, h.text("B", ""), 2);
  add(p, h.text("C", ""), 4);
  RectMat m(3, 3);
  m(1, 0) = 0.0;
  m(2, 0) = 1.0;
  m(2, 1) = 0.0;
  AHaplFreqList freqs(3);
  ASSERT_EQ(p.check_hapl_freqs(m, freqs), 1);  // C joins B's group, which is A's
  ASSERT_EQ(freqs.size(), 1);
  EXPECT_EQ(freqs[0].first, 7.0f);
  EXPECT_EQ(freqs[0].second, 49.0f);

  RectMat small(2, 2);
  EXPECT_EQ(p.check_hapl_freqs(small, freqs), 0);
  EXPECT_EQ(p.check_hapl_redond(small), 0);
  ASSERT_EQ(p.check_hapl_redond(m), 1);
  ASSERT_EQ(p.haplo_list.size(), 2u);  // B merged into A, C compared with A only
  EXPECT_EQ(p.haplo_list[0].count, 3);
  EXPECT_EQ(p.haplo_list[1].hapl->id, "C");

  // A distance that is small but not 0 never merges; totals that miss the sample size: 169.
  RectMat near(2, 2);
  near(1, 0) = 1e-9;
  AHaplFreqList two(2);
  p.sample_size = 10.0f;
  EXPECT_EQ(p.check_hapl_freqs(near, two), 0);
  EXPECT_EQ(two.size(), 2);
  log_stream.str("");
  EXPECT_EQ(p.check_hapl_redond(near), 1);
  EXPECT_EQ(log_stream.str(),
            "\t\t\tChecking haplotype redundancy from a computed distance matrix:\n"
            "\t\t\tAll haplotypes having different names are actually different\n\n");
  EXPECT_EQ(errors(), "   1 <ERROR # 1> from function \"PopGenetics::check_hapl_freqs\" : sum of haplotype "
                      "frequencies do not match specified sample size\n");
}

TEST(HaplFreqList, SortedByDecreasingCountWithTiesInOrderOfCreation) {
  AHaplFreqList list;
  list.add(AHaplFreq(2, 0, 1));
  list.add(AHaplFreq(5, 0, 2));
  list.add(AHaplFreq(2, 0, 3));
  list.add(AHaplFreq(7, 0, 4));
  std::vector<float> order;
  for (int i = 0; i < list.size(); ++i) order.push_back(list[i].third);
  EXPECT_EQ(order, (std::vector<float>{4, 2, 1, 3}));

  // Four simulations of counts 2, 4, 4, 6 in samples of 10 genes.
  AHaplFreq acc;
  for (float c : {2.0f, 4.0f, 4.0f, 6.0f}) acc += AHaplFreq(c, c * c);
  AHaplFreq mean = acc;
  mean.calc_mean_freq(4, 10);
  const double sd = std::sqrt(((4 - 4.0) * (4 - 4.0) * 2 + 4 + 4) / 3.0);
  EXPECT_FLOAT_EQ(mean.third, 4.0f);
  EXPECT_NEAR(mean.fourth, sd, 1e-6);
  EXPECT_FLOAT_EQ(mean.first, 0.4f);
  EXPECT_NEAR(mean.second, sd / 10, 1e-6);
  std::ostringstream os;
  os << mean;
  EXPECT_EQ(os.str(), "   0.4000000   0.1632993          4.0000      1.6330\n");
  AHaplFreq none = acc;
  none.calc_mean_freq(4, 0);
  EXPECT_EQ(none.first + none.second + none.third + none.fourth, 0.0f);
}

TEST_F(DriverFrame, PrintedMatrixWithNamesAndHaplotypes) {
  Haplotypes h;
  PopulDNA p;
  p.profile.DataType = DNA;
  add(p, h.text("h1", "AAC"), 1);
  add(p, h.text("long_name1", "AGC"), 1);
  p.DistanceMatrix = std::make_unique<RectMat>(2, 2);
  (*p.DistanceMatrix)(1, 0) = 1.0;
  (*p.DistanceMatrix)(0, 1) = 0.5;
  std::ostringstream os;
  p.print_out_dist_mat(&os);
  const std::string b14(14, ' ');
  EXPECT_EQ(os.str(),
            "\nInter-haplotypic distance matrix (s.d. above diagonal):\n\n" + b14 + "            h1    long_name1\n\n" +
                "            h1" + b14 + "        0.5000\n" + "    long_name1        1.0000" + b14 + "\n\n" +
                "\nList of Haplotypes:\n\n" + "            h1 : AAC\n" + "    long_name1 : AGC\n\n");
  // Microsatellite rows stop below the diagonal.
  p.profile.DataType = MICROSAT;
  std::ostringstream ms;
  p.print_out_dist_mat(&ms);
  EXPECT_NE(ms.str().find("\n            h1\n    long_name1        1.0000\n"), std::string::npos) << ms.str();
  // Without a matrix it says so instead of printing one.
  p.DistanceMatrix.reset();
  std::ostringstream none;
  p.print_out_dist_mat(&none);
  EXPECT_EQ(none.str(), "\nInter-haplotypic distance matrix cannot be computed\n\n");
}

}  // namespace
