/*
 * Tests the population classes on small samples built by hand: what assignment carries over, how
 * check_data corrects and reports, how pairwise distances turn into diversity figures, and how
 * null alleles enter the allele database. Haplotype lists hold pointers to HaploDef objects that
 * the tests own, so these are declared before the populations that use them. Reports go through
 * the global object E, which the fixture resets around each test so that message numbers start at
 * 1 and whole log texts can be compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "engine/data/allele_db.h"
#include "engine/data/haplodef.h"
#include "engine/within/popul_dna.h"
#include "engine/within/popul_standard.h"
#include "tests/support/test_support.h"

namespace {

class PopulationClasses : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  void SetUp() override {
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
  }
  void TearDown() override { E.reset_for_tests(); }
  // E is reset before the file is read, so a test calls this after the reports it wants to
  // compare.
  std::string log() {
    E.reset_for_tests();
    return testsupport::read_file("Zorvan.log");
  }
};

TEST_F(PopulationClasses, AssignmentCopiesTheSampleButNotItsWorkingState) {
  HaploDef h;
  h.data = "ACGT";
  Population src;
  src.name = "p";
  src.sample_number = 3;
  src.sample_size = 4.0f;
  src.haplo_list.emplace_back(&h, 4);
  src.indiv_haplo_list.emplace_back(&h, 1);
  src.polymorphic_loci = {1, 0};
  TAlleleDB db;
  src.allele_db = &db;
  src.converted = 1;

  PopulDNA dna(src);
  EXPECT_EQ(dna.name, "p");
  EXPECT_EQ(dna.sample_number, 3);
  EXPECT_EQ(dna.sample_size, 4.0f);
  ASSERT_EQ(dna.haplo_list.size(), 1u);
  // The list is copied but the HaploDef behind it is shared, so h has to outlive both populations.
  EXPECT_EQ(dna.haplo_list[0].hapl, &h);
  EXPECT_TRUE(dna.indiv_haplo_list.empty());
  EXPECT_EQ(dna.allele_db, nullptr);
  EXPECT_EQ(dna.converted, 0);
  // The active list must point into the copy itself; a pointer taken over from src would refer to
  // another object's list.
  EXPECT_EQ(dna.active_haplo_list, &dna.haplo_list);
  EXPECT_TRUE(dna.polymorphic_loci.empty());  // the first haplotype has no alleles
  EXPECT_EQ(dna.ambiguity_codes, "RYMKSWHBVDN");
  EXPECT_EQ(dna.DoSlatkinTest, 1);

  const PopulDNA& same = dna;
  dna = same;  // self-assignment changes nothing
  EXPECT_EQ(dna.haplo_list.size(), 1u);
  PopulDNA copy(dna);
  EXPECT_EQ(copy.name, "p");
}

TEST_F(PopulationClasses, CheckDataCorrectsSizeAndReports) {
  HaploDef a, b;
  a.data = "ACGT";
  b.data = "ACG";
  PopulDNA p;
  // The counts add up to 11 while the size says 12: the counts win and the size is corrected. The
  // sequences of 4 and 3 characters give the second warning, and the result is 0.
  p.haplo_list = {{&a, 10}, {&b, 1}};
  p.sample_size = 12.0f;
  p.entry_count = 2;
  EXPECT_EQ(p.check_data(), 0);
  EXPECT_EQ(p.sample_size, 11.0f);
  EXPECT_EQ(log(),
            "   1 <WARNING # 1> from function \"PopulDNA::check_data()\" : sum of haplotype frequencies do not "
            "AddAt up to specified number\n"
            "   2 <WARNING # 2> from function \"PopulDNA::check_data()\" : DNA sequences have different lengths\n");
  PopulStandard empty;
  EXPECT_EQ(empty.check_data(), 1);

  // Counts whose sum lies beyond an int are summed exactly.
  PopulDNA large;
  // The sum, 4000000000, exceeds the largest 32-bit int, 2147483647, and is exactly representable
  // as a float, so the size must come back unchanged.
  large.haplo_list = {{&a, 2000000000}, {&a, 2000000000}};
  large.sample_size = 4.0e9f;
  large.entry_count = 2;
  EXPECT_EQ(large.check_data(), 1);
  EXPECT_EQ(large.sample_size, 4.0e9f);
}

TEST_F(PopulationClasses, StandardDistancesAndDiversity) {
  // Two haplotypes with counts 3 and 2 differing at 4 loci: P = 4*3*2 = 24, N = 5, pi = 2.4.
  TAlleleDB db;
  HaploDef a, b;
  a.data = "A A A A";
  b.data = "B B B B";
  for (int l = 0; l < 4; ++l) {
    a.alleles.push_back(db(l, db.InsertAllPos(l, "A")));
    b.alleles.push_back(db(l, db.InsertAllPos(l, "B")));
  }
  PopulStandard p;
  p.haplo_list = {{&a, 3}, {&b, 2}};
  p.sample_size = 5.0f;
  settings s;
  s.AllowedLevelOfMissingData = 0.05f;
  ASSERT_EQ(p.evaluate_polymorphism(s), 1);
  EXPECT_EQ(p.NbUsableLoci, 4);
  EXPECT_EQ(p.NbPolymorphicLoci, 4);
  ASSERT_EQ(p.compute_molecular_diversity(s), 1);
  ASSERT_TRUE(p.DistanceMatrix);
  EXPECT_EQ((*p.DistanceMatrix)(1, 0), 4.0);
  // Distances fill only the cells below the diagonal; the mirrored cell stays 0.
  EXPECT_EQ((*p.DistanceMatrix)(0, 1), 0.0);
  EXPECT_EQ(p.MaxDistance, 4);
  // There are 5 * 4 / 2 = 10 pairs of copies, hence pi = 24 / 10 = 2.4. With these values var is
  // 596.16 / 246, about 2.42.
  const double N = 5, pi = 2.4, L = 4;
  EXPECT_FLOAT_EQ(p.mean_pairwise_differences, static_cast<float>(pi));
  const double var = (3 * N * (N + 1) * pi + 2 * (N * N + N + 3) * pi * pi) / (11 * N * N - 7 * N + 6);
  EXPECT_NEAR(p.mean_pairwise_differences_sd, std::sqrt(var), 1e-5);
  // gene_diversity is the same mean per locus, 2.4 / 4 = 0.6, with variance 0.075 + 0.132 = 0.207.
  const double pl = pi / L;
  const double varl = (N + 1) * pl / (3 * (N - 1) * L) + 2 * (N * N + N + 3) * pl * pl / (9 * N * (N - 1));
  EXPECT_FLOAT_EQ(p.gene_diversity, static_cast<float>(pl));
  EXPECT_NEAR(p.gene_diversity_sd, std::sqrt(varl), 1e-5);

  PopulStandard none;
  EXPECT_EQ(none.compute_distance_matrix(nullptr, &s, 0), 0);
  EXPECT_NE(log().find("\"PopulStandard::compute_distance_matrix()\" : haplotype list is empty"), std::string::npos);
}

TEST_F(PopulationClasses, MakeAllBlanksInsertsOncePerDataBase) {
  TAlleleDB db;
  Population p;
  p.allele_db = &db;
  auto ph = std::make_unique<TPhenotype>();
  // Three blank-separated alleles stand for three loci, so one "null" is added at each of loci 0
  // to 2, and a repeated call adds no second one.
  ph->raw[0] = "12 14 16";
  p.phen_db.phenotypes.push_back(std::move(ph));
  p.make_all_blanks(' ');
  ASSERT_EQ(db.nb_loci(), 3);
  EXPECT_EQ(db(2, 0)->name, "null");
  p.make_all_blanks(' ');
  EXPECT_EQ(db.nb_alleles(0), 1);
  db.destroy();
  // Locus 0 already holds "12", so "null" cannot take the first place there. The other two loci
  // are empty again and give no report, which leaves a single error.
  db.InsertAllPos(0, "12");
  p.make_all_blanks(' ');
  EXPECT_EQ(log(), "   1 <ERROR # 1> from function \"Population::make_all_blanks()\" : recessive allele inserted at "
                   "unspecified position in DB\n");
}

}  // namespace
