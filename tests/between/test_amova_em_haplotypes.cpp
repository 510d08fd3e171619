// The EM re-estimation of every population's haplotypes from the phenotype pool (standard data).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/between/amova.h"
#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "engine/run/project.h"
#include "tests/support/test_support.h"

namespace {

// Two populations of unphased standard genotypes over two loci; the first has only homozygotes,
// so that its haplotypes are known without EM.
const char* const kProject =
    "[Profile]\n  Title=\"em\"\n  NbSamples=2\n  DataType=STANDARD\n  GenotypicData=1\n  GameticPhase=0\n"
    "  LocusSeparator=WHITESPACE\n  MissingData='?'\n\n[Data]\n[[Samples]]\n"
    "  SampleName=\"p1\"\n  SampleSize=3\n  SampleData={\n"
    "    i1 1 A B\n         A B\n    i2 1 A B\n         A B\n    i3 1 C D\n         C D\n  }\n"
    "  SampleName=\"p2\"\n  SampleSize=3\n  SampleData={\n"
    "    j1 1 A B\n         C D\n    j2 1 C D\n         C D\n    j3 1 A D\n         A D\n  }\n"
    "[[Structure]]\n  StructureName=\"s\"\n  NbGroups=1\n  Group={ p1 p2 }\n";

TEST(AmovaEmHaplotypes, EachPopulationGetsItsEstimatedHaplotypesAndTheMatrixFollows) {
  testsupport::TempDir dir;
  testsupport::write_file("p.zrp", kProject);
  E.reset_for_tests();
  E.init_log_file("Zorvan.log");
  set_analysis_seed_source([] { return -777L; });
  {
    Project p;
    settings& s = p.run_settings();
    s.ProjectFileName = "p.zrp";
    ASSERT_EQ(p.open(), 1);
    s.TaskNumber = 0x8;
    ASSERT_EQ(p.make_run_possible(), 1);
    s.TaskNumber = 0;
    s.InitialConditionsEM = 5;
    s.MaximumNumOfIterationsEM = 1000;
    s.EpsilonValue = 1e-7f;
    s.DistanceMethodAMOVA = 0;
    for (int i = 0; i < p.samples().size(); ++i) p.samples()[i].sample_number = i;
    s.ProjectSamples = &p.samples();
    s.ProjectStructure = &p.structure();
    s.ProjectDistMat = &p.dist_mat();
    s.ProjectHaploDB = &p.haplo_list();
    s.ProjectAlleleDB = &p.allele_db();
    Amova job(s);
    EXPECT_EQ(job.Calc_new_EM_haplo(), 0);  // no pool loaded yet
    ASSERT_EQ(job.Load_Phen_Vector(), 6);
    ASSERT_EQ(job.Calc_new_EM_haplo(), 1) << testsupport::read_file("Zorvan.log");

    // p1: AB four times, CD twice; p2: its copies add up to its six gene copies.
    std::map<std::string, int> p1;
    for (const PHaploDef& e : p.samples()[0].haplo_list) p1[e.hapl->data] += e.count;
    EXPECT_EQ(p1, (std::map<std::string, int>{{"A B", 4}, {"C D", 2}})) << p1.size();
    int copies = 0;
    for (const PHaploDef& e : p.samples()[1].haplo_list) copies += e.count;
    EXPECT_EQ(copies, 6);

    // The matrix holds one row per definition: the number of loci at which two differ.
    const Haplo_DB& list = p.haplo_list();
    ASSERT_EQ(p.dist_mat().dim, list.size());
    for (int i = 0; i < list.size(); ++i)
      for (int j = 0; j < i; ++j) {
        int differ = 0;
        for (std::size_t k = 0; k < 3; k += 2) differ += list[i].data[k] != list[j].data[k];
        EXPECT_EQ(p.dist_mat()(i, j), differ) << list[i].data << " " << list[j].data;
      }
    for (Population* q : job.Populations) q->DeletePermutationVectors();
  }
  set_analysis_seed_source(nullptr);
  E.reset_for_tests();
}

}  // namespace
