/*
 * Fills Samples objects entry by entry instead of reading them from text, then checks what the
 * list-wide operations leave behind: verification, upper-casing, separator removal, work
 * estimation, computing and printing. SampleSet owns the allele data base and haplotype list that
 * its populations point to, and keeps their counters in step as entries are added. Calls expected
 * to report run inside logged(), which returns the text written through the global E for
 * comparison with line(). Genotypic tests must call build_all_vectors() before verify_data(),
 * because phenotype() stores raw text only.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "engine/data/allele_db.h"
#include "engine/data/haplodef.h"
#include "engine/within/samples.h"
#include "tests/support/test_support.h"

namespace {

// The width applies to the next output only, so just n is padded: line(1, "ERROR", 1, ...) starts
// with three blanks and then "1 <ERROR # 1>".
std::string line(int n, const char* type, int k, const std::string& fn, const std::string& text) {
  std::ostringstream os;
  os.width(4);
  os << n << " <" << type << " # " << k << "> from function \"" << fn << "\" : " << text << "\n";
  return os.str();
}

// Runs f between two resets of E, so message numbers start at 1 whatever ran before.
template <class F>
std::string logged(F f) {
  E.reset_for_tests();
  E.init_log_file("Zorvan.log");
  f();
  E.reset_for_tests();
  return testsupport::read_file("Zorvan.log");
}

// Samples over one allele data base and one haplotype list, built entry by entry.
class SampleSet {
public:
  // The profile must be complete before add() is called, because each population takes its own
  // copy of it there.
  explicit SampleSet(int genotypic, char separator = '\0') {
    s.profile().GenotypicData = genotypic;
    s.profile().GameticPhase = 1;
    s.profile().LocusSeparator = separator;
  }
  // The returned reference stays valid while further populations are added: the vector grows by
  // moving pointers, not the populations themselves.
  Population& add(const std::string& name) {
    auto p = std::make_unique<Population>();
    p->name = name;
    p->profile = s.profile();
    p->allele_db = &db;
    s.populations.push_back(std::move(p));
    return *s.populations.back();
  }
  // An id already in the list reuses its definition, and the data argument is then ignored. The
  // count goes both to the definition's total over all populations and to this population's entry.
  // It must leave sample_size above 0, since the inverse is taken at the end.
  void haplotype(Population& p, const std::string& id, const std::string& data, int count) {
    HaploDef h;
    h.id = id;
    h.data = data;
    HaploDef* d = list.find_id(id) ? list.find_id(id) : list.append(h);
    // Alleles are built on first use only; a definition shared by several populations already has
    // them.
    if (d->alleles.empty()) d->build_haplovect(&db, s.profile().LocusSeparator, 0, 0.1f);
    d->total_count += count;
    p.haplo_list.emplace_back(d, count);
    p.sample_size += static_cast<float>(count);
    ++p.entry_count;
    p.inv_sample_size = 1.0f / p.sample_size;
  }
  // One phenotype stands for count individuals with two chromosomes each, so sample_size grows by
  // twice the count. The inverse size is not set here; the tests expect it from verify_data().
  void phenotype(Population& p, const std::string& c1, const std::string& c2, float count) {
    TPhenotype ph;
    ph.raw[0] = c1;
    ph.raw[1] = c2;
    ph.count = count;
    p.phen_db.append(ph);
    p.sample_size += 2 * count;
    ++p.entry_count;
  }
  Samples s;
  TAlleleDB db;
  Haplo_DB list{"no_name"};
};

TEST(VerifyData, HaplotypicEntryWithOnlyMissingAllelesGoes) {
  testsupport::TempDir dir;
  SampleSet set(0);
  Population& p = set.add("pop");
  set.haplotype(p, "a", "ACG", 7);
  set.haplotype(p, "m", "???", 3);
  ASSERT_FLOAT_EQ(p.sample_size, 10.0f);
  EXPECT_EQ(logged([&] { EXPECT_EQ(set.s.verify_data(), 1); }), "");
  ASSERT_EQ(p.haplo_list.size(), 1u);
  EXPECT_EQ(p.haplo_list[0].hapl->id, "a");
  EXPECT_FLOAT_EQ(p.sample_size, 7.0f);
  EXPECT_FLOAT_EQ(p.inv_sample_size, 1.0f / 7.0f);
  EXPECT_EQ(p.entry_count, 1);
  // The definition outlives the removed entry, but its total drops by the entry's copies: 3 - 3 =
  // 0.
  EXPECT_EQ(set.list.find_id("m")->total_count, 0);
}

TEST(VerifyData, GenotypicPhenotypeMissingOnBothChromosomesGoes) {
  testsupport::TempDir dir;
  SampleSet set(1);
  Population& p = set.add("pop");
  set.phenotype(p, "AC", "AG", 2.0f);
  set.phenotype(p, "??", "??", 2.0f);
  set.phenotype(p, "??", "AC", 1.0f);  // missing on one chromosome only: stays
  // In gene copies: 2 x 2 + 2 x 2 + 2 x 1 = 10. Dropping the second phenotype takes away 4 and
  // leaves 6.
  ASSERT_FLOAT_EQ(p.sample_size, 10.0f);
  set.s.build_all_vectors('\0');
  EXPECT_EQ(logged([&] { EXPECT_EQ(set.s.verify_data(), 1); }), "");
  ASSERT_EQ(p.phen_db.size(), 2);
  // The former third phenotype has moved up to index 1.
  EXPECT_EQ(p.phen_db[1].raw[1], "AC");
  EXPECT_FLOAT_EQ(p.sample_size, 6.0f);
  EXPECT_FLOAT_EQ(p.inv_sample_size, 1.0f / 6.0f);
  EXPECT_EQ(p.entry_count, 2);
  // Relative frequency is counted in individuals, 2 of 3, not in gene copies.
  EXPECT_FLOAT_EQ(p.phen_db[0].rel_freq, 2.0f / 3.0f);
}

TEST(VerifyData, MissingCharacterInsideALongerNameIsAnAllele) {
  testsupport::TempDir dir;
  SampleSet set(0, ',');
  Population& p = set.add("pop");
  // With a comma as separator the loci are "?1" and "?". The first is a named allele, so the entry
  // stays, while "?,?" has nothing but missing loci.
  set.haplotype(p, "a", "?1,?", 2);
  set.haplotype(p, "b", "?,?", 1);
  EXPECT_EQ(set.s.verify_data(), 1);
  ASSERT_EQ(p.haplo_list.size(), 1u);
  EXPECT_EQ(p.haplo_list[0].hapl->id, "a");
}

struct DefectCase {
  const char* name;
  int genotypic;
  std::vector<std::vector<std::string>> samples;  // haplotype data texts, or chromosome pairs
  std::string log;
};

class VerifyDataDefects : public ::testing::TestWithParam<DefectCase> {};

TEST_P(VerifyDataDefects, AreReported) {
  testsupport::TempDir dir;
  const DefectCase& c = GetParam();
  SampleSet set(c.genotypic);
  // Runs on over all samples, so no two haplotype texts share an id and therefore a definition.
  int id = 0;
  for (const auto& texts : c.samples) {
    Population& p = set.add("s" + std::to_string(id));
    for (std::size_t i = 0; i < texts.size(); ++i) {
      // A genotypic text is used for both chromosomes, so locus numbers can differ between
      // phenotypes but not inside one.
      if (c.genotypic)
        set.phenotype(p, texts[i], texts[i], 1.0f);
      else
        set.haplotype(p, "h" + std::to_string(id++), texts[i], 1);
    }
  }
  set.s.build_all_vectors('\0');
  EXPECT_EQ(logged([&] { EXPECT_EQ(set.s.verify_data(), 0); }), c.log);
}

const std::string m68 = "a population has no defined data";
// An empty inner list is a sample without entries. SampleEmptiedByTheCheck starts with two entries
// that are both removed as missing, which shows that emptiness is judged after the removal.
// Function names are compared literally, including the trailing blank in NoPhenotypes.
INSTANTIATE_TEST_SUITE_P(
    Table, VerifyDataDefects,
    ::testing::Values(
        DefectCase{"NoHaplotypes", 0, {{"AC"}, {}}, line(1, "ERROR", 1, "Samples::verify_data()", m68)},
        DefectCase{"NoPhenotypes", 1, {{}}, line(1, "ERROR", 1, "Samples::verify_data() ", m68)},
        DefectCase{"PhenotypeLoci", 1, {{"AC", "ACG"}},
                   line(1, "ERROR", 1, "Samples::verify_data()", "phenotypes have different number of loci")},
        DefectCase{"HaplotypeLoci", 0, {{"AC", "A"}},
                   line(1, "ERROR", 1, "Samples::verify_data()", "haplotypes have different number of loci")},
        DefectCase{"SampleLoci", 0, {{"ACGTA"}, {"ACGTAC"}},
                   line(1, "ERROR", 1, "Samples::verify_data()", "samples do not have the same number of loci")},
        DefectCase{"SampleLociGenotypic", 1, {{"AC"}, {"AC"}, {"ACG"}},
                   line(1, "ERROR", 1, "Samples::verify_data()", "samples do not have the same number of loci")},
        DefectCase{"SampleEmptiedByTheCheck", 0, {{"AC"}, {"??", "??"}},
                   line(1, "ERROR", 1, "Samples::verify_data()", m68)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConvertDnaUpper, DnaTextsOnly) {
  testsupport::TempDir dir;
  SampleSet set(0);
  set.s.profile().DataType = RFLP;
  Population& p = set.add("p");
  set.haplotype(p, "a", "acgt", 1);
  set.s.convert_dna_upper();
  EXPECT_EQ(set.list[0].data, "acgt");
  set.s.profile().DataType = DNA;
  set.s.convert_dna_upper();
  EXPECT_EQ(set.list[0].data, "ACGT");

  SampleSet gen(1);
  gen.s.profile().DataType = DNA;
  Population& g = gen.add("g");
  gen.phenotype(g, "ac-t", "aCgN", 1.0f);
  // Its place between g and after matters: g is converted before the empty sample stops the pass,
  // so a failed call leaves earlier samples changed.
  Population& empty = gen.add("empty");
  Population& after = gen.add("after");
  gen.phenotype(after, "aa", "cc", 1.0f);
  (void)empty;
  EXPECT_EQ(logged([&] { gen.s.convert_dna_upper(); }),
            line(1, "ERROR", 1, "Samples::convert_dna_upper()", m68));
  EXPECT_EQ(g.phen_db[0].raw[0], "AC-T");
  EXPECT_EQ(g.phen_db[0].raw[1], "ACGN");
  EXPECT_EQ(after.phen_db[0].raw[0], "aa");  // after the report nothing more is converted
}

TEST(RmSeparators, EveryProfileLosesItsSeparator) {
  SampleSet set(0, ',');
  set.add("a");
  set.add("b");
  set.s.rm_separators();
  EXPECT_EQ(set.s.profile().LocusSeparator, '\0');
  for (int i = 0; i < set.s.size(); ++i) EXPECT_EQ(set.s[i].profile.LocusSeparator, '\0');
}

// Four samples form 4 x 3 / 2 = 6 pairs, so the first case expects 30 + 6 + 4 = 40. The two 0x2000
// cases pin the limit: 19999 steps cost 159.992, but 20000 cost 80.
TEST(SamplesEvaluateWork, BetweenPopulationTerms) {
  struct Case {
    int samples;
    int task;
    int diff_steps;
    float expected;
  };
  // Each sample adds NumPermutationsFST x 0.01 = 1 of its own with 0x400.
  const Case cases[] = {
      {4, 0x600, 10000, 1000 * 3 * 0.01f + 100 * 6 * 0.01f + 4},
      {3, 0x2000, 19999, 4 * 19999 * 0.002f},
      {3, 0x2000, 20000, 80.0f},
      {1, 0x400, 10000, 1.0f},
  };
  for (const Case& c : cases) {
    SampleSet set(0);
    for (int i = 0; i < c.samples; ++i) set.add("s" + std::to_string(i));
    settings s;
    s.TaskNumber = c.task;
    s.NumPermutationsAMOVA = 1000;
    s.IncludeIndividualLevel = 0;
    s.NumPermutationsFST = 100;
    s.DiffTestSteps = c.diff_steps;
    // Stale values show that evaluate_work() replaces both fields instead of adding to them.
    s.TotalWork = 99.0f;
    s.WorkDone = 5.0f;
    set.s.evaluate_work(s);
    EXPECT_NEAR(s.TotalWork, c.expected, 1e-3) << c.samples << " " << c.task;
    EXPECT_EQ(s.WorkDone, 0.0f);
  }
}

TEST(ComputeStuff, LinkedLociFileEmptiedOnlyWithLinkageTask) {
  testsupport::TempDir dir;
  SampleSet set(0);
  set.add("a");
  settings s;
  testsupport::write_file(s.LinkedLociFile, "old");
  // This task has to run first, since the 0x10 run destroys the content being checked.
  s.TaskNumber = 0x1;
  EXPECT_EQ(set.s.compute_stuff(s), 1);
  EXPECT_EQ(testsupport::read_file(s.LinkedLociFile), "old");
  s.TaskNumber = 0x10;
  set.s.compute_stuff(s);
  EXPECT_EQ(testsupport::read_file(s.LinkedLociFile), "");
}

TEST(SamplesWriter, HaplotypicAndGenotypicBlocks) {
  SampleSet set(0);
  Population& p = set.add("pop one");
  set.haplotype(p, "h1", "AC", 12);
  // Added directly, so its 3 copies are not in sample_size and SampleSize prints as 12. A null
  // definition prints as ERROR; names end at column 16 and counts take 10 more.
  p.haplo_list.emplace_back(nullptr, 3);
  std::ostringstream os;
  os << set.s;
  EXPECT_EQ(os.str(), "\n\t[[Samples]]\n\n\t\tSampleName=\"pop one\"\n\t\tSampleSize=12\n\t\tSampleData={\n" +
                          std::string(14, ' ') + "h1" + std::string(8, ' ') + "12\n" + std::string(11, ' ') +
                          "ERROR" + std::string(9, ' ') + "3\n\t\t}\n\n\n");

  SampleSet gen(1);
  Population& g = gen.add("g");
  // Three individuals make a sample_size of 6, yet the writer prints SampleSize=3.
  gen.phenotype(g, "AC", "AG", 3.0f);
  g.phen_db[0].id = "i1";
  std::ostringstream gs, one;
  gs << gen.s;
  one << g.phen_db[0];
  EXPECT_EQ(gs.str(), "\n\t[[Samples]]\n\n\t\tSampleName=\"g\"\n\t\tSampleSize=3\n\t\tSampleData={\n" + one.str() +
                          "\t\t}\n\n\n");
}

}  // namespace
