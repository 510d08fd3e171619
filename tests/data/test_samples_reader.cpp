/*
 * Feeds project texts and fixture files to Samples::Read() and checks the result, the exact log
 * and the populations and haplotype definitions that come out. read_project() does the work for
 * nearly all tests: it splits the text at [[Samples]], reads the profile from the first part and
 * passes it to the reader with the second. It resets the global E before and after, so every read
 * numbers its messages from 1. Defects are table driven and run with both kinds of line ending;
 * the later tests cover counts, names, profile changes and population classes. The last two call
 * Population helpers directly, without any input text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/lexical.h"
#include "engine/core/profile.h"
#include "engine/data/haplodef.h"
#include "engine/within/popul_dna.h"
#include "engine/within/popul_microsat.h"
#include "engine/within/popul_rflp.h"
#include "engine/within/popul_standard.h"
#include "engine/within/samples.h"
#include "platform/input_text.h"
#include "tests/support/test_support.h"

namespace {

// A result of -1 means that the profile was refused and Samples::Read() never ran, which keeps
// that case apart from the reader's own 0 and 1.
struct ReadOutcome {
  int result = -1;
  std::string log;
};

// Expects text with plain LF endings; a text already holding CR LF would get a second CR.
std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Reads [Profile] and then [[Samples]] from the project text, with the log open.
ReadOutcome read_project(const std::string& text, Samples& samples, Haplo_DB& haplos) {
  E.reset_for_tests();
  E.init_log_file("Zorvan.log");
  const std::string head = "[[Samples]]";
  // The text must contain the heading. The samples part starts right behind it, so the reader gets
  // the first sample's keywords and not the heading itself.
  const auto at = text.find(head);
  platform::InputText profile_in(platform::InputText::FromText{}, text.substr(0, at));
  platform::InputText in(platform::InputText::FromText{}, text.substr(at + head.size()));
  // This profile ends with the function, while tests look at samples.profile() afterwards, so the
  // reader has to keep its own copy. The haplotype list comes from the caller for the opposite
  // reason: the populations' entries point to definitions that must still exist when they are
  // checked.
  ProfileSettings profile;
  ReadOutcome out;
  if (profile.get_profile_settings(profile_in)) out.result = samples.Read(in, profile, haplos);
  E.reset_for_tests();
  out.log = testsupport::read_file("Zorvan.log");
  return out;
}

// The profile lines must end with a line break. The [Data] heading falls into the profile part,
// because read_project() cuts at [[Samples]].
std::string project(const std::string& profile_lines, const std::string& samples_body) {
  return "[Profile]\n" + profile_lines + "\n[Data]\n[[Samples]]\n" + samples_body;
}

// n numbers all messages of a read and k those of one type. A warning followed by two errors is
// therefore (1, WARNING, 1), (2, ERROR, 1), (3, ERROR, 2).
std::string line(int n, const char* type, int k, const std::string& fn, const std::string& text) {
  std::ostringstream os;
  os.width(4);
  os << n << " <" << type << " # " << k << "> from function \"" << fn << "\" : " << text << "\n";
  return os.str();
}

// No separator, so every character of a haplotype is a locus: ACGT has four. Frequency is left
// out, and counts are then read as absolute numbers.
const std::string kHap = "  NbSamples=1\n  DataType=DNA\n  GenotypicData=0\n  LocusSeparator=NONE\n";
// Built from the string above, which works because the constants of one source file are
// initialised in the order they are written.
const std::string kHapRel = kHap + "  Frequency=REL\n";
// Alleles are separated by blanks, so "1 2" holds two loci. The two chromosomes of a genotype
// stand on two lines, the first one behind the identifier and count.
const std::string kGen = "  NbSamples=1\n  DataType=MICROSAT\n  GenotypicData=1\n  GameticPhase=0\n"
                         "  LocusSeparator=WHITESPACE\n";
const std::string kGenRel = kGen + "  Frequency=REL\n";

const char* const kSR = "Samples::Read()";
const char* const kGam = "Population::read_gametic_data()";
const char* const kGeno = "Population::read_genotypic_data()";
// Second report for a sample whose data fail: the method that finds the defect reports the cause,
// then Samples::Read() adds this line. Defects in the keywords before the data give only one line.
const std::string m63 = "unable to read sample data";

struct DefectCase {
  const char* name;
  std::string text;
  // A log and a result of 1 can go together: the reader warns, or ignores a value, and still
  // delivers the sample.
  int result;
  std::string log;
};

// Rules on counts and sizes that the table fixes. An absolute count must be a whole number that is
// not negative: 2.7, .5 and -3 are refused. A SampleSize that differs from the sum of the counts
// is only warned about and replaced by the sum. A negative SampleSize is reported and then treated
// as 0, so the mismatch warning follows it. Relative frequencies need a positive SampleSize to
// become counts, and a sum other than 1, such as 0.5 + 0.45 = 0.95, gives a warning but no
// failure.
std::vector<DefectCase> defect_cases() {
  // Limits are those of an int, 2147483647. The counts 1073741824 + 1073741825 = 2147483649 exceed
  // it inside one sample, while two samples with 2000000000 copies of h1 fit one by one and fail
  // on the shared total. For genotypes the gene copies count: 1100000000 individuals fit, their
  // 2200000000 copies do not. A SampleSize of 4294967296 is merely compared, and the warning must
  // print it in full. The relative genotype 0.04 of 10 gives 0.4 + 0.5 = 0.9, hence 0 individuals,
  // and is refused.
  return {
      {"first keyword not SampleName", project(kHap, "SampleSize=3\nSampleName=a\n"), 0,
       line(1, "ERROR", 1, kSR, "section [Samples] must begin with \"SampleName\"")},
      {"fewer samples than NbSamples",
       project("  NbSamples=2\n  DataType=DNA\n  LocusSeparator=NONE\n",
               "SampleName=a\nSampleSize=1\nSampleData={\n h1 1 ACGT\n}\n"),
       0, line(1, "ERROR", 1, kSR, "invalid value assigned to \"SampleName\"")},
      {"sample size not a number", project(kHap, "SampleName=a\nSampleSize=abc\n"), 0,
       line(1, "ERROR", 1, kSR, "invalid value assigned to \"SampleSize\"")},
      {"negative sample size is ignored",
       project(kHap, "SampleName=a\nSampleSize=-4\nSampleData={\n h1 3 ACGT\n}\n"), 1,
       line(1, "ERROR", 1, kSR, "invalid value assigned to \"SampleSize\"") +
           line(2, "WARNING", 1, "Population::read_gametic_data() (SampleSize=0; Sum. Freq.=3)",
                "sum of haplotype frequencies do not match specified sample size : adjusting sample size")},
      {"profile keyword not allowed in samples", project(kHap, "SampleName=a\nTitle=\"x\"\n"), 0,
       line(1, "ERROR", 1, kSR, "invalid keyword in section [Samples]")},
      {"second SampleName before data", project(kHap, "SampleName=a\nSampleName=b\n"), 0,
       line(1, "ERROR", 1, kSR, "invalid keyword in section [Samples]")},
      {"keywords end before SampleData", project(kHap, "SampleName=a\nSampleSize=3\n"), 0,
       line(1, "ERROR", 1, kSR, "invalid keyword in section [Samples]")},
      {"failing profile reader adds no report of its own",
       project(kHap, "SampleName=a\nGenotypicData=maybe\n"), 0,
       line(1, "WARNING", 1, "ProfileSettings::read_GenotypicData()",
            "missing value for \"GenotypicData\": setting to default")},
      {"haplotypic input ends where an entry may begin",
       project(kHap, "SampleName=a\nSampleSize=1\nSampleData={\n h1 1 ACGT\n"), 0,
       line(1, "ERROR", 1, kGam, "invalid character in input file") + line(2, "ERROR", 2, kSR, m63)},
      {"new identifier without data",
       project(kHap, "SampleName=a\nSampleSize=1\nSampleData={\n h1 1 # no data\n}\n"), 0,
       line(1, "ERROR", 1, "Population::read_gametic_data() (Hapl h1)", "missing haplotype definition") +
           line(2, "ERROR", 2, kSR, m63)},
      {"defined identifier repeated with the same data",
       project(kHap, "SampleName=a\nSampleSize=3\nSampleData={\n h1 1 ACGT\n h1 2 ACGT\n}\n"), 1,
       line(1, "WARNING", 1, "Population::read_gametic_data(),  h1 : ", "data already defined")},
      {"defined identifier repeated with other data",
       project(kHap, "SampleName=a\nSampleSize=3\nSampleData={\n h1 1 ACGT\n h1 2 ACGA\n}\n"), 0,
       line(1, "WARNING", 1, "Population::read_gametic_data(),  h1 : ", "data already defined") +
           line(2, "ERROR", 1, kGam, "haplotype already defined") + line(3, "ERROR", 2, kSR, m63)},
      {"closing brace right after a count",
       project(kHap, "SampleName=a\nSampleSize=1\nSampleData={\n h1 1 ACGT\n h1 1}\n"), 0,
       line(1, "ERROR", 1, kGam, "invalid character in input file") + line(2, "ERROR", 2, kSR, m63)},
      {"no count on the identifier's line",
       project(kHap, "SampleName=a\nSampleSize=1\nSampleData={\n h1\n 1 ACGT\n}\n"), 0,
       line(1, "ERROR", 1, kGam, "unable to read haplotype frequency") + line(2, "ERROR", 2, kSR, m63)},
      {"negative haplotype count",
       project(kHap, "SampleName=a\nSampleSize=1\nSampleData={\n h1 -3 ACGT\n}\n"), 0,
       line(1, "ERROR", 1, kGam, "unable to read haplotype frequency") + line(2, "ERROR", 2, kSR, m63)},
      {"non-integral absolute haplotype count",
       project(kHap, "SampleName=a\nSampleSize=3\nSampleData={\n h1 2.7 ACGT\n}\n"), 0,
       line(1, "ERROR", 1, kGam, "unable to read haplotype frequency") + line(2, "ERROR", 2, kSR, m63)},
      {"absolute count written with a leading point",
       project(kHap, "SampleName=a\nSampleSize=5\nSampleData={\n h1 .5 ACGT\n}\n"), 0,
       line(1, "ERROR", 1, kGam, "unable to read haplotype frequency") + line(2, "ERROR", 2, kSR, m63)},
      {"overflowing haplotype count",
       project(kHap, "SampleName=a\nSampleSize=5\nSampleData={\n h1 1e40 ACGT\n}\n"), 0,
       line(1, "ERROR", 1, kGam, "unable to read haplotype frequency") + line(2, "ERROR", 2, kSR, m63)},
      {"copies of one haplotype over all samples beyond an int",
       project("  NbSamples=2\n  DataType=DNA\n  GenotypicData=0\n  LocusSeparator=NONE\n",
               "SampleName=a\nSampleSize=2000000000\nSampleData={\n h1 2000000000 ACGT\n}\n"
               "SampleName=b\nSampleSize=2000000000\nSampleData={\n h1 2000000000\n}\n"), 0,
       line(1, "ERROR", 1, kGam, "unable to read haplotype frequency") + line(2, "ERROR", 2, kSR, m63)},
      {"copies of one sample beyond an int",
       project(kHap, "SampleName=a\nSampleSize=4000000000\nSampleData={\n h1 2000000000 ACGT\n"
                     " h2 2000000000 ACGA\n}\n"), 0,
       line(1, "ERROR", 1, kGam, "unable to read haplotype frequency") + line(2, "ERROR", 2, kSR, m63)},
      {"copies of one sample just beyond an int",
       project(kHap, "SampleName=a\nSampleSize=2147483649\nSampleData={\n h1 1073741824 ACGT\n"
                     " h2 1073741825 ACGA\n}\n"), 0,
       line(1, "ERROR", 1, kGam, "unable to read haplotype frequency") + line(2, "ERROR", 2, kSR, m63)},
      {"copies of one sample within an int",
       project(kHap, "SampleName=a\nSampleSize=2000000000\nSampleData={\n h1 1000000000 ACGT\n"
                     " h2 1000000000 ACGA\n}\n"), 1, ""},
      {"sample size beyond an int named in the adjustment warning",
       project(kHap, "SampleName=a\nSampleSize=4294967296\nSampleData={\n h1 2 ACGT\n}\n"), 1,
       line(1, "WARNING", 1, "Population::read_gametic_data() (SampleSize=4294967296; Sum. Freq.=2)",
            "sum of haplotype frequencies do not match specified sample size : adjusting sample size")},
      {"relative haplotypic sample without SampleSize",
       project(kHapRel, "SampleName=a\nSampleData={\n h1 1.0 ACGT\n}\n"), 0,
       line(1, "ERROR", 1, kSR, "invalid value assigned to \"SampleSize\"")},
      {"relative genotypic sample with SampleSize 0",
       project(kGenRel, "SampleName=a\nSampleSize=0\nSampleData={\n g 1.0 1 2\n 1 2\n}\n"), 0,
       line(1, "ERROR", 1, kSR, "invalid value assigned to \"SampleSize\"")},
      {"absolute counts do not add up to SampleSize",
       project(kHap, "SampleName=a\nSampleSize=10\nSampleData={\n h1 3 ACGT\n h2 5 ACGA\n}\n"), 1,
       line(1, "WARNING", 1, "Population::read_gametic_data() (SampleSize=10; Sum. Freq.=8)",
            "sum of haplotype frequencies do not match specified sample size : adjusting sample size")},
      {"relative frequencies do not add up to 1",
       project(kHapRel, "SampleName=a\nSampleSize=20\nSampleData={\n h1 0.5 ACGT\n h2 0.45 ACGA\n}\n"), 1,
       line(1, "WARNING", 1, "Population::read_gametic_data() sum of Relative frequencies=0.950000",
            "Sum of elements should be equal to 1")},
      {"invalid DNA character",
       project(kHap, "SampleName=a\nSampleSize=1\nSampleData={\n h1 1 AC1T\n}\n"), 0,
       line(1, "ERROR", 1, "HaploDef::read_data()", "invalid DNA data") + line(2, "ERROR", 2, kSR, m63)},
      {"genotypic input ends where an entry may begin",
       project(kGen, "SampleName=a\nSampleSize=1\nSampleData={\n g 1 1 2\n   1 2\n"), 0,
       line(1, "ERROR", 1, kGeno, "missing closing brace in sample definition") + line(2, "ERROR", 2, kSR, m63)},
      {"genotype count followed by a comment",
       project(kGen, "SampleName=a\nSampleSize=1\nSampleData={\n g 1 # comment\n 1 2\n 1 2\n}\n"), 0,
       line(1, "ERROR", 1, kGeno, "unable to read genotype data") + line(2, "ERROR", 2, kSR, m63)},
      {"relative genotype frequency rounding to 0",
       project(kGenRel, "SampleName=a\nSampleSize=10\nSampleData={\n g 0.04 1 2\n 1 2\n}\n"), 0,
       line(1, "ERROR", 1, kGeno, "unable to read genotype frequency") + line(2, "ERROR", 2, kSR, m63)},
      {"individuals of a relative genotypic sample beyond an int",
       project(kGenRel, "SampleName=a\nSampleSize=2000000000\nSampleData={\n g 0.6 1 2\n 1 2\n"
                        " k 0.6 1 3\n 1 3\n}\n"), 0,
       line(1, "ERROR", 1, kGeno, "unable to read genotype frequency") + line(2, "ERROR", 2, kSR, m63)},
      {"gene copies of a genotypic sample beyond an int",
       project(kGen, "SampleName=a\nSampleSize=1100000000\nSampleData={\n g 1100000000 1 2\n 1 2\n}\n"), 0,
       line(1, "ERROR", 1, kGeno, "unable to read genotype frequency") + line(2, "ERROR", 2, kSR, m63)},
      {"closing brace taken for the second chromosome",
       project(kGen, "SampleName=a\nSampleSize=1\nSampleData={\n g 1 7\n}\n"), 0,
       line(1, "ERROR", 1, kGeno, "unable to read genotype data") + line(2, "ERROR", 2, kSR, m63)},
      {"closing brace taken for the second chromosome, indented",
       project(kGen, "SampleName=a\nSampleSize=2\nSampleData={\n g 1 7 8\n   1 2\n k 1 7\n   }\n"), 0,
       line(1, "ERROR", 1, kGeno, "unable to read genotype data") + line(2, "ERROR", 2, kSR, m63)},
      {"closing brace taken for the first chromosome",
       project(kGen, "SampleName=a\nSampleSize=1\nSampleData={\n g 1 }\n}\n"), 0,
       line(1, "ERROR", 1, kGeno, "unable to read genotype data") + line(2, "ERROR", 2, kSR, m63)},
      {"non-integral absolute genotype count",
       project(kGen, "SampleName=a\nSampleSize=1\nSampleData={\n g 0.5 1 2\n 1 2\n}\n"), 0,
       line(1, "ERROR", 1, kGeno, "unable to read genotype frequency") + line(2, "ERROR", 2, kSR, m63)},
      {"negative genotype count",
       project(kGen, "SampleName=a\nSampleSize=1\nSampleData={\n g -1 1 2\n 1 2\n}\n"), 0,
       line(1, "ERROR", 1, kGeno, "unable to read genotype frequency") + line(2, "ERROR", 2, kSR, m63)},
      {"genotype count not a number",
       project(kGen, "SampleName=a\nSampleSize=1\nSampleData={\n g x 1 2\n 1 2\n}\n"), 0,
       line(1, "ERROR", 1, kGeno, "unable to read genotype frequency") + line(2, "ERROR", 2, kSR, m63)},
      {"chromosomes with different numbers of loci",
       project(kGen, "SampleName=a\nSampleSize=1\nSampleData={\n g 1 120 122 130\n      124 126\n}\n"), 0,
       line(1, "ERROR", 1, kGeno, "phenotypes have different number of loci") + line(2, "ERROR", 2, kSR, m63)},
      {"genotype counts do not add up to SampleSize",
       project(kGen, "SampleName=a\nSampleSize=5\nSampleData={\n g 2 1 2\n 1 2\n}\n"), 1,
       line(1, "WARNING", 1, "Population::read_genotypic_data() (SampleSize=5; Sum. Freq.=2)",
            "sum of genotype frequencies do not match specified sample size : adjusting sample size")},
      {"relative genotype frequencies do not add up to 1",
       project(kGenRel, "SampleName=a\nSampleSize=10\nSampleData={\n g 0.5 1 2\n 1 2\n}\n"), 1,
       line(1, "WARNING", 1, "Population::read_genotypic_data() sum of Relative frequencies=0.500000",
            "Sum of elements should be equal to 1")},
  };
}

// Gives each test its own temporary directory for the log.
class SamplesReader : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  // Runs even when a failed ASSERT has left the test early, and before dir is destroyed, so E is
  // reset while the directory still exists.
  void TearDown() override { E.reset_for_tests(); }
};

TEST_F(SamplesReader, EachDefectGivesItsNumberedLines) {
  for (const auto& c : defect_cases()) {
    SCOPED_TRACE(c.name);
    // Line ends carry meaning here: a count must be on its identifier's line and each chromosome
    // has its own. A stray CR must change neither the result nor the messages.
    for (const bool windows : {false, true}) {
      Samples samples;
      // A new list for each pass is essential. An h1 left from the first pass would count as
      // already defined and add a warning to the second.
      Haplo_DB haplos;
      const ReadOutcome r = read_project(windows ? crlf(c.text) : c.text, samples, haplos);
      EXPECT_EQ(r.result, c.result) << (windows ? "CR LF" : "LF");
      EXPECT_EQ(r.log, c.log) << (windows ? "CR LF" : "LF");
    }
  }
}

TEST_F(SamplesReader, EveryDataTypeAndPhaseReadsWithoutReport) {
  const char* files[] = {"dna_haplotypic.zrp",           "rflp_haplotypic.zrp",     "microsat_genotypic.zrp",
                         "standard_genotypic_known.zrp", "standard_recessive.zrp",  "frequency_relative.zrp",
                         "dna_genotypic_unknown.zrp"};
  for (const char* f : files) {
    SCOPED_TRACE(f);
    const std::string text = testsupport::read_file(testsupport::fixture(std::string("data/") + f));
    for (const bool windows : {false, true}) {
      Samples samples;
      Haplo_DB haplos;
      const ReadOutcome r = read_project(windows ? crlf(text) : text, samples, haplos);
      EXPECT_EQ(r.result, 1);
      // An empty log also proves that the sizes and frequencies in the fixtures add up, since any
      // mismatch would be warned about.
      EXPECT_EQ(r.log, "");
      EXPECT_EQ(samples.size(), samples.profile().NbSamples);
    }
  }
}

TEST_F(SamplesReader, HaplotypicSamplesFillListsAndDefinitions) {
  Samples samples;
  Haplo_DB haplos;
  const auto text = testsupport::read_file(testsupport::fixture("data/dna_haplotypic.zrp"));
  ASSERT_EQ(read_project(text, samples, haplos).result, 1);
  ASSERT_EQ(samples.size(), 2);
  // The population's class is chosen from the profile's data type, so the cast shows which class
  // the reader created.
  ASSERT_NE(dynamic_cast<PopulDNA*>(&samples[0]), nullptr);
  const Population& north = samples[0];
  const Population& south = samples[1];
  EXPECT_EQ(north.name, "north");
  EXPECT_EQ(north.sample_number, 0);
  EXPECT_EQ(south.sample_number, 1);
  // The two entries hold 3 and 2 copies, which gives 5 and an inverse of 0.2.
  EXPECT_EQ(north.sample_size, 5.0f);
  EXPECT_FLOAT_EQ(north.inv_sample_size, 0.2f);
  EXPECT_EQ(north.entry_count, 2);
  ASSERT_EQ(north.haplo_list.size(), 2u);
  EXPECT_EQ(north.haplo_list[1].hapl->data, "ACGTTCGT");
  EXPECT_EQ(north.haplo_list[1].count, 2);
  // h1 is one definition shared by both samples; its total count adds over them.
  ASSERT_EQ(haplos.size(), 3);
  EXPECT_EQ(south.haplo_list[0].hapl, north.haplo_list[0].hapl);
  // The total covers both samples: 3 copies of h1 in north and 1 in south.
  EXPECT_EQ(haplos.find_id("h1")->total_count, 4);
  EXPECT_EQ(haplos.find_id("h3")->data, "AC-TACGA");
  EXPECT_EQ(haplos.find_id("h1")->matrix_index, -1);
  // The typed copy points at its own list and holds no allele data base yet.
  EXPECT_EQ(north.active_haplo_list, &north.haplo_list);
  EXPECT_EQ(north.allele_db, nullptr);
}

TEST_F(SamplesReader, GenotypicSamplesKeepRawChromosomes) {
  Samples samples;
  Haplo_DB haplos;
  const auto text = testsupport::read_file(testsupport::fixture("data/microsat_genotypic.zrp"));
  ASSERT_EQ(read_project(text, samples, haplos).result, 1);
  ASSERT_NE(dynamic_cast<PopulMicrosat*>(&samples[0]), nullptr);
  const Population& m1 = samples[0];
  ASSERT_EQ(m1.phen_db.size(), 2);
  EXPECT_EQ(m1.phen_db[0].id, "ind1");
  // The chromosome is kept as text, with its inner blanks and the missing allele; the reader does
  // not split it into alleles here.
  EXPECT_EQ(m1.phen_db[0].raw[0], "120 134 ?");
  EXPECT_EQ(m1.phen_db[0].raw[1], "122 134 88");  // the indentation is not an allele
  EXPECT_EQ(m1.phen_db[1].count, 2.0f);
  EXPECT_EQ(m1.entry_count, 2);
  // The counts 1 and 2 make three individuals with two copies each.
  EXPECT_EQ(m1.sample_size, 6.0f);  // gene copies
  // Genotypes stay in the population's own phen_db and add nothing to the haplotype list.
  EXPECT_EQ(haplos.size(), 0);
}

TEST_F(SamplesReader, RelativeCountsAreRoundedFromTheSampleSize) {
  struct Case {
    int size;
    std::vector<double> freqs;
  };
  // Rounding can move the total away from SampleSize: for 7, each 0.5 gives 3.5 + 0.5 = 4, so the
  // sample ends with 8. In the last case 9 x 0.05 + 0.5 = 0.95 gives 0 copies, while 9 x 0.95 +
  // 0.5 = 9.05 gives 9.
  const Case cases[] = {{20, {0.5, 0.25, 0.25}}, {7, {0.5, 0.5}}, {3, {0.3333, 0.3333, 0.3334}},
                        {9, {0.05, 0.95}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::string body = "SampleName=a\nSampleSize=" + std::to_string(c.size) + "\nSampleData={\n";
    std::string gbody = body;
    for (std::size_t k = 0; k < c.freqs.size(); ++k) {
      std::ostringstream f;
      f << c.freqs[k];
      // The last base changes with k, so each identifier has its own data; this holds for up to
      // four frequencies.
      body += " h" + std::to_string(k) + " " + f.str() + " ACG" + "ACGT"[k % 4] + "\n";
      // Only the second locus of the second chromosome changes with k, which makes the genotypes
      // differ.
      gbody += " g" + std::to_string(k) + " " + f.str() + " 1 2\n 1 " + std::to_string(k) + "\n";
    }
    body += "}\n";
    gbody += "}\n";
    // Reference: the integer part of size x frequency + 0.5, in single precision.
    std::vector<int> expected;
    int sum = 0;
    for (double f : c.freqs) {
      // The casts to float matter: double arithmetic could land on the other side of a whole
      // number and predict another count.
      const int n = static_cast<int>(std::floor(static_cast<float>(c.size) * static_cast<float>(f) + 0.5f));
      expected.push_back(n);
      sum += n;
    }
    {
      Samples samples;
      Haplo_DB haplos;
      ASSERT_EQ(read_project(project(kHapRel, body), samples, haplos).result, 1);
      const Population& p = samples[0];
      ASSERT_EQ(p.haplo_list.size(), expected.size());
      for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(p.haplo_list[k].count, expected[k]);
      // The size is the sum of the rounded counts, not the SampleSize given in the text.
      EXPECT_EQ(p.sample_size, static_cast<float>(sum));
    }
    {
      Samples samples;
      Haplo_DB haplos;
      const ReadOutcome r = read_project(project(kGenRel, gbody), samples, haplos);
      // The two readers differ on zero: a haplotype rounded to 0 copies is kept, as the block
      // above checks, but a genotype rounded to 0 individuals makes the whole read fail.
      const bool all_positive = std::all_of(expected.begin(), expected.end(), [](int n) { return n > 0; });
      ASSERT_EQ(r.result, all_positive ? 1 : 0);
      // After a failed read there is no population to rely on, so the comparison moves on to the
      // next case.
      if (!all_positive) continue;
      const Population& p = samples[0];
      for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(p.phen_db[static_cast<int>(k)].count, static_cast<float>(expected[k]));
      // Each individual counts twice, so size 7 with its rounded sum of 8 gives 16 gene copies.
      EXPECT_EQ(p.sample_size, 2.0f * static_cast<float>(sum));
    }
  }
}

// A plus sign and a decimal point are allowed as long as the value is whole: 3.0 is read as 3,
// whereas the defect table has 2.7 refused. The counts add up to SampleSize, so nothing is
// reported.
TEST_F(SamplesReader, SignedAndPointedCountsAreReadAsNumbers) {
  Samples samples;
  Haplo_DB haplos;
  const ReadOutcome r = read_project(
      project(kHap, "SampleName=a\nSampleSize=5\nSampleData={\n h1 +2 ACGT\n h2 3.0 ACGA\n}\n"), samples, haplos);
  ASSERT_EQ(r.result, 1);
  EXPECT_EQ(r.log, "");
  EXPECT_EQ(samples[0].haplo_list[0].count, 2);
  EXPECT_EQ(samples[0].haplo_list[1].count, 3);
}

TEST_F(SamplesReader, DuplicateNamesGetAccumulatedSuffixes) {
  std::string body;
  // Only the first sample carries the data of h1. The others refer to the definition by its
  // identifier; repeating the data would add a warning of its own and disturb the expected log.
  for (int k = 0; k < 4; ++k)
    body += std::string("SampleName=\"N\"\nSampleSize=1\nSampleData={\n h1 1") + (k ? "" : " ACGT") + "\n}\n";
  body += "SampleName=\"n\"\nSampleSize=1\nSampleData={\n h1 1\n}\n";
  Samples samples;
  Haplo_DB haplos;
  const ReadOutcome r = read_project(project("  NbSamples=5\n  DataType=DNA\n  LocusSeparator=NONE\n", body),
                                     samples, haplos);
  ASSERT_EQ(r.result, 1);
  ASSERT_EQ(samples.size(), 5);
  EXPECT_EQ(samples[0].name, "N");
  EXPECT_EQ(samples[1].name, "N0");
  EXPECT_EQ(samples[2].name, "N01");
  // A renamed name is checked again, and each new clash appends the next digit to what is already
  // there. The fourth sample goes from N to N0, N01 and N012, because the first three are taken.
  EXPECT_EQ(samples[3].name, "N012");
  EXPECT_EQ(samples[4].name, "n");  // names differ by case
  std::string expected;
  // One warning per renaming step: 1 for the second sample, 2 for the third and 3 for the fourth
  // make 6.
  for (int n = 1; n <= 6; ++n)
    expected += line(n, "WARNING", n, kSR, "two samples have the same name: renaming second sample");
  EXPECT_EQ(r.log, expected);
}

TEST_F(SamplesReader, ProfileKeywordsInsideASampleReachLaterSamples) {
  // The keywords behind SampleName=a change the profile of the list, but sample a already has its
  // copy. Its data are therefore still read as a DNA haplotype, while sample b starts from the
  // changed profile and needs two chromosome lines.
  const std::string body =
      "SampleName=a\nDataType=MICROSAT\nGenotypicData=1\nSampleSize=1\nSampleData={\n h1 1 ACGT\n}\n"
      "SampleName=b\nSampleSize=1\nSampleData={\n g 1 120 122\n   124 126\n}\n";
  Samples samples;
  Haplo_DB haplos;
  const ReadOutcome r = read_project(
      project("  NbSamples=2\n  DataType=DNA\n  GenotypicData=0\n  LocusSeparator=WHITESPACE\n", body), samples,
      haplos);
  ASSERT_EQ(r.result, 1) << r.log;
  ASSERT_EQ(samples.size(), 2);
  // The first sample is typed by the changed list profile but read by its own DNA profile.
  EXPECT_NE(dynamic_cast<PopulMicrosat*>(&samples[0]), nullptr);
  EXPECT_EQ(samples[0].profile.DataType, DNA);
  EXPECT_EQ(samples[0].haplo_list.size(), 1u);
  EXPECT_NE(dynamic_cast<PopulMicrosat*>(&samples[1]), nullptr);
  EXPECT_EQ(samples[1].profile.DataType, MICROSAT);
  EXPECT_EQ(samples[1].phen_db.size(), 1);
  // The change stays in the list's profile after reading; it is not undone when the sample ends.
  EXPECT_EQ(samples.profile().GenotypicData, 1);
}

TEST_F(SamplesReader, ClassFollowsTheDataType) {
  struct Case {
    const char* type;
    // Text behind the count, with the blank that separates them. FREQUENCY has none, because such
    // an entry consists of an identifier and a count only.
    const char* data;
    // A plain function pointer is enough, as the lambdas in the table capture nothing.
    bool (*is)(Population&);
  };
  const Case cases[] = {
      {"DNA", " ACGT", [](Population& p) { return dynamic_cast<PopulDNA*>(&p) != nullptr; }},
      {"RFLP", " 0101", [](Population& p) { return dynamic_cast<PopulRFLP*>(&p) != nullptr; }},
      {"MICROSAT", " 12 14", [](Population& p) { return dynamic_cast<PopulMicrosat*>(&p) != nullptr; }},
      {"STANDARD", " A B", [](Population& p) { return dynamic_cast<PopulStandard*>(&p) != nullptr; }},
      {"FREQUENCY", "", [](Population& p) { return dynamic_cast<PopulStandard*>(&p) != nullptr; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Samples samples;
    Haplo_DB haplos;
    // All other profile settings keep their defaults, so each data text also has to be readable
    // with the default separator and phase.
    const std::string prof = std::string("  NbSamples=1\n  DataType=") + c.type + "\n";
    const ReadOutcome r = read_project(
        project(prof, std::string("SampleName=a\nSampleSize=1\nSampleData={\n h1 1") + c.data + "\n}\n"), samples,
        haplos);
    ASSERT_EQ(r.result, 1) << r.log;
    EXPECT_TRUE(c.is(samples[0]));
  }
}

TEST_F(SamplesReader, NoSamplesAndExtraSamples) {
  {
    Samples samples;
    Haplo_DB haplos;
    // With NbSamples=0 the unfinished sample in the text does no harm: the read succeeds and
    // creates no population.
    const ReadOutcome r = read_project(project("  NbSamples=0\n", "SampleName=a\n"), samples, haplos);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(samples.size(), 0);
  }
  {
    Samples samples;
    Haplo_DB haplos;
    std::string body;
    // There is no SampleSize line here. With absolute counts this is accepted, unlike the relative
    // sample in the defect table, which needs the size to work out its counts.
    for (int k = 0; k < 2; ++k) body += "SampleName=s" + std::to_string(k) + "\nSampleData={\n h1 1 AC\n}\n";
    const ReadOutcome r = read_project(project(kHap, body), samples, haplos);
    EXPECT_EQ(r.result, 1);
    // The profile announces one sample, so reading stops after it and the second one in the text
    // is left alone without failing the read.
    EXPECT_EQ(samples.size(), 1);
  }
}

TEST(SampleReaderHelpers, RmBlanksAtEnd) {
  // The comment goes first and then the blanks before it, while leading blanks stay. A text of
  // blanks only keeps one of them, but a text that is all comment becomes empty.
  const std::pair<std::string, std::string> cases[] = {
      {"  12 13  \t # comment", "  12 13"}, {"    ", " "}, {"#all comment", ""}, {"ACGT", "ACGT"}, {"", ""}};
  for (const auto& [in, out] : cases) {
    std::string s = in;
    Population::rm_blanks_at_end(s);
    EXPECT_EQ(s, out) << in;
  }
}

TEST(SampleReaderHelpers, SmallName) {
  // Longer names keep their first six characters, followed by the last three in reverse order with
  // blanks left out. Population gives Popula + noi, and "Popula  ab" ends in blank, a, b, which
  // turns into ba. Popula12 has eight characters and gets no tail at all, and the four characters
  // of Pop1 come back unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"Pop1", "Pop1"},         {"Population", "Populanoi"}, {"Popula  ab", "Populaba"},
      {"Population11a", "Populaa11"}, {"Popula12", "Popula"}, {"", ""}};
  for (const auto& [name, small] : cases) {
    Population p;
    p.name = name;
    EXPECT_EQ(p.get_small_name(), small) << name;
  }
}

}  // namespace
