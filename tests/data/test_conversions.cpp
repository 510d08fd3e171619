/*
 * Checks how a sample's phenotype texts become allele vectors, entries of a shared definition list
 * and haplotype counts, and how allele frequencies, the work estimate and estimated haplotypes
 * follow from them. The genotypic tests set up a Population with genotypic and add_pheno, run a
 * conversion and compare the sample with the allele data base or definition list it filled.
 * Samples refer to both by pointer, so these must outlive them. Messages go through the global E:
 * logged captures them and line spells out the expected entry.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/settings.h"
#include "engine/data/allele_db.h"
#include "engine/data/haplodef.h"
#include "engine/data/population.h"
#include "tests/support/test_support.h"

namespace {

// Only the entry number is padded, since width(4) applies to the next output alone: line(1,
// "ERROR", 1, ...) starts with three spaces, then 1 <ERROR # 1>.
std::string line(int n, const char* type, int k, const std::string& fn, const std::string& text) {
  std::ostringstream os;
  os.width(4);
  os << n << " <" << type << " # " << k << "> from function \"" << fn << "\" : " << text << "\n";
  return os.str();
}

// Runs f with the log open and returns what it logged.
template <class F>
std::string logged(F f) {
  // The reset comes first so that numbering starts over: tests that call logged several times
  // expect entry 1 and number 1 each time. The log name is relative, so callers keep a TempDir
  // alive around the call.
  E.reset_for_tests();
  E.init_log_file("Zorvan.log");
  f();
  E.reset_for_tests();
  return testsupport::read_file("Zorvan.log");
}

// The count is a float and may be fractional; what becomes of the fraction depends on the
// conversion that reads it later.
void add_pheno(Population& p, const std::string& c1, const std::string& c2, float count) {
  TPhenotype ph;
  ph.raw[0] = c1;
  ph.raw[1] = c2;
  ph.count = count;
  p.phen_db.append(ph);
}

// A genotypic sample over db with the given separator (0: one character per locus).
void genotypic(Population& p, TAlleleDB& db, char separator, int phase = 1) {
  p.profile.GenotypicData = 1;
  p.profile.GameticPhase = phase;
  p.profile.LocusSeparator = separator;
  p.allele_db = &db;
}

// Dereferences each allele, so the haplotype must not hold null pointers.
std::vector<std::string> names(const TPopHaplotype& h) {
  std::vector<std::string> out;
  for (const TAllele* a : h.alleles) out.push_back(a->name);
  return out;
}

TEST(PseudoHaplotypes, SplitAtSeparatorsOrByCharacter) {
  TAlleleDB db;
  Population p;
  genotypic(p, db, ',');
  // Empty pieces between, before or after separators are no loci: "A,,B" gives A and B, and ",A,C"
  // gives A and C, so A is at locus 0 in both chromosomes.
  add_pheno(p, "A,,B", ",A,C", 1.0f);
  p.build_allele_vectors(',');
  const TPhenotype& ph = p.phen_db[0];
  EXPECT_EQ(names(*ph.chrom1), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(names(*ph.chrom2), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(ph.chrom1->separator, ',');
  EXPECT_EQ(ph.chrom1->alleles[0], ph.chrom2->alleles[0]);  // one allele object per locus and name

  // Without a separator each character is an allele, the space included, so "AB C" has four loci
  // and its third allele is " ".
  TAlleleDB db0;
  Population q;
  genotypic(q, db0, '\0');
  add_pheno(q, "AB C", "ABDC", 1.0f);
  q.build_allele_vectors('\0');
  EXPECT_EQ(names(*q.phen_db[0].chrom1), (std::vector<std::string>{"A", "B", " ", "C"}));
  EXPECT_EQ(q.phen_db[0].chrom1->separator, '\0');
  EXPECT_EQ(db0.nb_loci(), 4);
}

TEST(PseudoHaplotypes, EachChromosomeAddsHalfTheRelativeFrequency) {
  TAlleleDB db;
  Population p;
  genotypic(p, db, '\0');
  add_pheno(p, "AC", "AD", 3.0f);  // 3 of 10 individuals, homozygous at locus 0
  add_pheno(p, "BC", "BC", 7.0f);
  p.build_allele_vectors('\0');
  // The relative frequency is 3 / 10 and each chromosome adds 0.15. A stands on both chromosomes
  // and gets 0.3, D on one and gets 0.15, and C gets 0.15 + 2 * 0.35 = 0.85.
  EXPECT_FLOAT_EQ(p.phen_db[0].rel_freq, 0.3f);
  EXPECT_FLOAT_EQ(db(0, std::string("A"))->frequency, 0.3f);
  EXPECT_FLOAT_EQ(db(0, std::string("B"))->frequency, 0.7f);
  EXPECT_FLOAT_EQ(db(1, std::string("D"))->frequency, 0.15f);
  EXPECT_FLOAT_EQ(db(1, std::string("C"))->frequency, 0.85f);
}

TEST(RmMultDelim, KeepsNonEmptyTextsEachWithOneSeparator) {
  struct Case {
    const char* in;
    const char* out;
    int n;
  };
  const Case cases[] = {{"A,,B", "A,B,", 2}, {",A,B", "A,B,", 2}, {"A,B,", "A,B,", 2},
                        {",,,", "", 0},      {"", "", 0},         {"12,3", "12,3,", 2}};
  for (const Case& c : cases) {
    // The output starts with old text to show that it is replaced, also when no piece is found and
    // the result is empty.
    std::string out = "junk";
    EXPECT_EQ(rm_mult_delim(c.in, out, ','), c.n) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
}

class PhenToGam : public ::testing::Test {
protected:
  // Leaves h1 "bb", h2 "cc" and h3 "dd" in the list. The tests mostly use capital letters for new
  // haplotypes, so a lower-case text such as "bb" is a deliberate hit on an existing definition.
  void SetUp() override {
    for (int i = 1; i <= 3; ++i) {
      HaploDef h;
      h.id = "h" + std::to_string(i);
      h.data = std::string(2, static_cast<char>('a' + i));
      h.matrix_index = i;
      list.append(h);
    }
  }
  testsupport::TempDir dir;
  TAlleleDB db;
  Haplo_DB list{"no_name"};
  settings s;
};

TEST_F(PhenToGam, NewDefinitionsCountOnFromTheList) {
  Population p, q;
  genotypic(p, db, '\0');
  genotypic(q, db, '\0');
  add_pheno(p, "AA", "CC", 2.0f);
  add_pheno(p, "AA", "GG", 1.0f);
  // The fraction is cut off rather than rounded: 2.9 adds 2 to TT and 2 to AA.
  add_pheno(q, "TT", "AA", 2.9f);  // counts as 2
  s.TaskNumber = 0;
  const std::string log = logged([&] {
    p.phen_to_gam(&list, nullptr, &s);
    q.phen_to_gam(&list, nullptr, &s);
  });
  EXPECT_EQ(log, "");
  ASSERT_EQ(list.size(), 7);
  const char* ids[] = {"h4", "h5", "h6", "h7"};
  const char* data[] = {"AA", "CC", "GG", "TT"};
  // AA collects 2 + 1 from p and 2 from q, which makes 5. Totals run over the samples, while the
  // counts in a sample's haplo_list are its own, so AA has 3 in p.
  const int totals[] = {5, 2, 1, 2};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(list[3 + i].id, ids[i]);
    EXPECT_EQ(list[3 + i].matrix_index, 4 + i);
    EXPECT_EQ(list[3 + i].data, data[i]);
    EXPECT_EQ(list[3 + i].total_count, totals[i]);
  }
  ASSERT_EQ(p.haplo_list.size(), 3u);
  // Entries point at the list's own elements. This is checked after q has appended h7, so elements
  // must stay where they are when the list grows.
  EXPECT_EQ(p.haplo_list[0].hapl, &list[3]);
  EXPECT_EQ(p.haplo_list[0].count, 3);
  EXPECT_EQ(p.haplo_list[1].count, 2);
  EXPECT_EQ(p.haplo_list[2].count, 1);
  EXPECT_EQ(p.entry_count, 3);
  EXPECT_EQ(p.converted, 1);
  EXPECT_TRUE(p.indiv_haplo_list.empty());
  // A sample's list follows the order in which its haplotypes first occur: TT comes first in q
  // although its definition is the last one.
  EXPECT_EQ(q.haplo_list[0].hapl, &list[6]);
  EXPECT_EQ(q.haplo_list[1].hapl, &list[3]);
}

TEST_F(PhenToGam, HomozygousPhenotypeAddsTwiceToOneElement) {
  Population p;
  genotypic(p, db, '\0');
  add_pheno(p, "bb", "bb", 4.0f);  // the text of the existing h1
  s.TaskNumber = 0;
  p.phen_to_gam(&list, nullptr, &s);
  EXPECT_EQ(list.size(), 3);
  ASSERT_EQ(p.haplo_list.size(), 1u);
  EXPECT_EQ(p.haplo_list[0].hapl, &list[0]);
  // Both chromosomes find the same definition, so its single entry receives 4 + 4.
  EXPECT_EQ(p.haplo_list[0].count, 8);
  EXPECT_EQ(list[0].total_count, 8);
}

TEST_F(PhenToGam, GeneratedNamesSkipNamesInUse) {
  HaploDef taken;
  taken.id = "h5";
  taken.data = "zz";
  list.append(taken);  // four definitions, so counting goes on at h5, which is in use
  Population p;
  genotypic(p, db, '\0');
  add_pheno(p, "AA", "CC", 1.0f);
  s.TaskNumber = 0;
  p.phen_to_gam(&list, nullptr, &s);
  ASSERT_EQ(list.size(), 6);
  // AA passes over h5 and becomes h6, and CC then becomes h7.
  EXPECT_EQ(list[4].id, "h6");
  EXPECT_EQ(list[5].id, "h7");
  for (int i = 0; i < list.size(); ++i)
    for (int j = i + 1; j < list.size(); ++j) EXPECT_NE(list[i].id, list[j].id);
}

// Without separators the chromosome's text is its definition's data: the phenotype keeps no
// copy of its own and reads, copies and writes the same text; with separators the forms differ.
TEST_F(PhenToGam, ChromosomeTextsGiveWayToTheEqualDefinitionData) {
  struct Case {
    char separator;
    const char* c1;
    const char* c2;
    bool shared;
  };
  // The second case has texts already in the rebuilt form, with a final separator, and still keeps
  // them in raw: what counts is the separator, not whether the texts happen to be equal.
  for (const Case& c : {Case{'\0', "ACGT", "bb", true}, Case{',', "A,C,", "b,b,", false}}) {
    Population p;
    genotypic(p, db, c.separator);
    add_pheno(p, c.c1, c.c2, 2.0f);
    // Printed before the conversion, while raw still holds the texts, as the reference for the
    // output afterwards.
    std::ostringstream before;
    before << p.phen_db[0];
    s.TaskNumber = 0;
    p.phen_to_gam(&list, nullptr, &s);
    const TPhenotype& ph = p.phen_db[0];
    EXPECT_EQ(ph.text(0), c.c1);
    EXPECT_EQ(ph.text(1), c.c2);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(ph.raw[i].empty(), c.shared) << c.separator;
      // Compares addresses, not contents: text must return the definition's own string. Element i
      // belongs to chromosome i because the only phenotype has two different haplotypes.
      EXPECT_EQ(&ph.text(i) == &p.haplo_list[static_cast<std::size_t>(i)].hapl->data, c.shared) << c.separator;
    }
    // The copy has an empty raw in the shared case too, so it must carry over the link to the
    // definition to print the same text.
    const TPhenotype copy = ph;
    std::ostringstream after, copied;
    after << ph;
    copied << copy;
    EXPECT_EQ(after.str(), before.str());
    EXPECT_EQ(copied.str(), before.str());
  }
}

TEST_F(PhenToGam, SeparatorFormsAreRebuiltBeforeLookUp) {
  HaploDef h;
  h.id = "x";
  h.data = "A,B";  // no final separator: not the rebuilt form
  list.append(h);
  Population p;
  genotypic(p, db, ',');
  add_pheno(p, "A,,B", ",A,B", 1.0f);
  add_pheno(p, ",,,", "A,B,", 1.0f);
  s.TaskNumber = 0;
  const std::string log = logged([&] { p.phen_to_gam(&list, nullptr, &s); });
  // The single warning belongs to ",,,", which has no alleles left after rebuilding. It still
  // becomes a definition with empty data.
  EXPECT_EQ(log, line(1, "WARNING", 1, "Population::phen_to_gam()", "missing haplotype definition"));
  ASSERT_EQ(list.size(), 6);
  EXPECT_EQ(list[4].data, "A,B,");
  // "A,,B", ",A,B" and "A,B," all rebuild to "A,B,", each with count 1, which gives 3. The stored
  // "A,B" lacks the final separator, is never matched and keeps 0.
  EXPECT_EQ(list[4].total_count, 3);
  EXPECT_EQ(list[5].data, "");
  EXPECT_EQ(list[3].total_count, 0);
}

// The samples of a project share one index of the list: the definitions, their names and
// numbers and the samples' lists come out as when each sample looks the list up itself.
TEST_F(PhenToGam, SharedIndexGivesWhatEachSampleFindsItself) {
  HaploDef taken;
  taken.id = "h6";
  taken.data = "zz";
  list.append(taken);
  Haplo_DB own_list{"no_name"};
  for (int i = 0; i < list.size(); ++i) own_list.append(list[i]);
  // This task value also fills indiv_haplo_list, so both lists of a sample can be compared below.
  s.TaskNumber = 0x200;
  // The later samples reuse haplotypes that earlier ones introduced: GG comes from the first
  // sample and TT from the second. A shared index that was not kept up to date would define them
  // twice.
  auto samples = [&](std::vector<Population>& pops) {
    pops.resize(3);
    for (Population& p : pops) genotypic(p, db, '\0');
    add_pheno(pops[0], "AA", "CC", 2.0f);
    add_pheno(pops[0], "bb", "GG", 1.0f);  // h1's text
    add_pheno(pops[1], "GG", "TT", 1.0f);
    add_pheno(pops[1], "zz", "AA", 3.0f);
    add_pheno(pops[2], "TT", "CA", 1.0f);
  };
  std::vector<Population> shared_pops, own_pops;
  samples(shared_pops);
  samples(own_pops);
  // Built once from the four starting definitions. The calls after it append to the list, and the
  // index has to learn of those additions.
  DefinitionIndex index(list);
  for (Population& p : shared_pops) p.phen_to_gam(&list, nullptr, &s, &index);
  for (Population& p : own_pops) p.phen_to_gam(&own_list, nullptr, &s);
  ASSERT_EQ(list.size(), own_list.size());
  // Four definitions at the start plus AA, CC, GG, TT and CA.
  EXPECT_EQ(list.size(), 9);
  for (int i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i].id, own_list[i].id);
    EXPECT_EQ(list[i].data, own_list[i].data);
    EXPECT_EQ(list[i].matrix_index, own_list[i].matrix_index);
    EXPECT_EQ(list[i].total_count, own_list[i].total_count);
  }
  // The two runs have separate lists, so their pointers can't be compared directly; the position
  // in the own list stands for the definition. A pointer from elsewhere gives -1.
  auto position = [](Haplo_DB& l, const HaploDef* h) {
    for (int i = 0; i < l.size(); ++i)
      if (&l[i] == h) return i;
    return -1;
  };
  for (std::size_t k = 0; k < shared_pops.size(); ++k) {
    for (auto member : {&Population::haplo_list, &Population::indiv_haplo_list}) {
      const PHaploList& a = shared_pops[k].*member;
      const PHaploList& b = own_pops[k].*member;
      ASSERT_EQ(a.size(), b.size());
      for (std::size_t e = 0; e < a.size(); ++e) {
        EXPECT_EQ(position(list, a[e].hapl), position(own_list, b[e].hapl));
        EXPECT_EQ(a[e].count, b[e].count);
      }
    }
  }
}

TEST_F(PhenToGam, IndividualListWithAmovaOrPairwiseFst) {
  // The first two values each ask for the individual list on their own; the last one leaves it
  // empty.
  for (int task : {0x200, 0x400, 0x1}) {
    Population p;
    genotypic(p, db, '\0');
    add_pheno(p, "AA", "CC", 3.0f);
    add_pheno(p, "GG", "GG", 2.0f);
    s.TaskNumber = task;
    p.phen_to_gam(&list, nullptr, &s);
    if (task == 0x1) {
      EXPECT_TRUE(p.indiv_haplo_list.empty());
      continue;
    }
    // One entry per chromosome: 2 * 3 for AA/CC and 2 * 2 for GG/GG. The chromosomes of an
    // individual stand side by side, so AA and CC alternate before the four GG entries.
    ASSERT_EQ(p.indiv_haplo_list.size(), 10u) << task;
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(p.indiv_haplo_list[i].count, 1);
    EXPECT_EQ(p.indiv_haplo_list[0].hapl->data, "AA");
    EXPECT_EQ(p.indiv_haplo_list[1].hapl->data, "CC");
    EXPECT_EQ(p.indiv_haplo_list[9].hapl->data, "GG");
    p.phen_to_gam(&list, nullptr, &s);
    EXPECT_EQ(p.indiv_haplo_list.size(), 20u);  // a second call appends again
    EXPECT_EQ(p.haplo_list.size(), 3u);         // but rebuilds the haplotype list
  }
}

TEST(HaplotypeTransf, OneElementPerDefinition) {
  testsupport::TempDir dir;
  Haplo_DB list("no_name");
  for (int i = 0; i < 3; ++i) {
    HaploDef h;
    h.id = "d" + std::to_string(i);
    h.total_count = 10 * i;
    list.append(h);
  }
  Population p;
  EXPECT_EQ(logged([&] { p.haplotype_transf(list); }), "");
  ASSERT_EQ(p.haplo_list.size(), 3u);
  EXPECT_EQ(p.haplo_list[2].hapl, &list[2]);
  EXPECT_EQ(p.haplo_list[2].count, 20);
  // The second call warns and then fills the list anew; without the flush there would be six
  // elements.
  EXPECT_EQ(logged([&] { p.haplotype_transf(list); }),
            line(1, "WARNING", 1, "Population::haplotype_transf()", "haplotype DB is not empty: flushing DB"));
  EXPECT_EQ(p.haplo_list.size(), 3u);
}

TEST(UpdateAlleleFreq, CountsOfThisSampleOverTheLoci) {
  testsupport::TempDir dir;
  TAlleleDB db;
  Haplo_DB list("no_name");
  auto def = [&](const std::string& id, const std::string& data) {
    HaploDef h;
    h.id = id;
    h.data = data;
    // Works on the stored element, not on the local h, because the sample's list needs pointers
    // into the definition list. The weight 0 registers the alleles without adding to their
    // frequencies.
    HaploDef* d = list.append(h);
    d->build_haplovect(&db, '\0', 0, 0.0f);
    return d;
  };
  HaploDef* x = def("x", "ABC");
  HaploDef* y = def("y", "AD");  // two loci only: nothing at locus 2 from it
  Population p;
  p.allele_db = &db;
  p.haplo_list = {{x, 3}, {y, 1}};
  EXPECT_EQ(logged([&] { p.update_allele_freq(); }), "");
  // Locus 0 has A in all 4 copies. Locus 1 has B in 3 and D in 1 of 4. At locus 2 only x counts,
  // so C is 3 of 3 and not 3 of 4.
  EXPECT_FLOAT_EQ(db(0, std::string("A"))->frequency, 1.0f);
  EXPECT_FLOAT_EQ(db(1, std::string("B"))->frequency, 0.75f);
  EXPECT_FLOAT_EQ(db(1, std::string("D"))->frequency, 0.25f);
  EXPECT_FLOAT_EQ(db(2, std::string("C"))->frequency, 1.0f);

  // Weights summing to 0 only at locus 2: loci 0 and 1 updated, one report.
  Population q;
  q.allele_db = &db;
  q.haplo_list = {{y, 2}};
  // Set to a value other than the 1.0 computed before, so that a write at locus 2 would show.
  db(2, std::string("C"))->frequency = 0.5f;
  EXPECT_EQ(logged([&] { q.update_allele_freq(); }),
            line(1, "ERROR", 1, "Population::update_allele_freq()", "sum of allele frequencies is zero"));
  EXPECT_FLOAT_EQ(db(1, std::string("D"))->frequency, 1.0f);
  EXPECT_FLOAT_EQ(db(1, std::string("B"))->frequency, 0.75f);  // absent here: kept
  EXPECT_FLOAT_EQ(db(2, std::string("C"))->frequency, 0.5f);

  // Empty list: the report at locus 0 and nothing changed.
  Population empty;
  // The sums of all three loci are zero here, yet only one report is expected: the update ends at
  // the first locus without weight.
  empty.allele_db = &db;
  EXPECT_EQ(logged([&] { empty.update_allele_freq(); }),
            line(1, "ERROR", 1, "Population::update_allele_freq()", "sum of allele frequencies is zero"));
  EXPECT_FLOAT_EQ(db(0, std::string("A"))->frequency, 1.0f);
}

TEST(UpdateAlleleFreq, UnknownPhaseCountsBothChromosomes) {
  TAlleleDB db;
  Population p;
  genotypic(p, db, '\0', 0);
  // The fractional count 1.5 enters in full here, unlike in phen_to_gam. At locus 0, A has 2 + 2 +
  // 1.5 = 5.5 of 9 copies and G has 3.5.
  const std::vector<std::pair<std::pair<std::string, std::string>, float>> phen = {
      {{"AB", "AC"}, 2.0f}, {{"GB", "AB"}, 1.5f}, {{"GG", "GG"}, 1.0f}};
  for (const auto& [c, n] : phen) add_pheno(p, c.first, c.second, n);
  p.build_allele_vectors('\0');
  p.update_allele_freq();
  // Reference: tally every allele copy weighted by its phenotype's count.
  for (int k = 0; k < 2; ++k) {
    std::map<char, double> w;
    double total = 0;
    for (const auto& [c, n] : phen) {
      w[c.first[k]] += n;
      w[c.second[k]] += n;
      total += 2 * n;
    }
    for (const auto& [a, v] : w)
      EXPECT_NEAR(db(k, std::string(1, a))->frequency, v / total, 1e-6) << k << a;
  }
}

TEST(EvaluateWork, TermsOfTheSampleTable) {
  settings s;
  s.TaskNumber = 0;
  s.RecessiveAllelesEM = 0x101;
  s.TotalWork = 5.0f;
  TAlleleDB db;
  Haplo_DB list("no_name");
  HaploDef h;
  h.data = "ACGT";
  HaploDef* d = list.append(h);
  d->build_haplovect(&db, '\0', 0, 0.0f);
  Population p;
  p.haplo_list = {{d, 1}};
  p.evaluate_work(&s);
  // With no task set nothing is added, so the 5 already there stays; the recessive setting is
  // taken over all the same.
  EXPECT_FLOAT_EQ(s.TotalWork, 5.0f);
  EXPECT_EQ(p.recessive_em, 1);

  // evaluate_work adds to TotalWork, so it is cleared before each new sum.
  s.TotalWork = 0.0f;
  s.TaskNumber = 0x10;
  s.MakeExactTestLD = 1;
  s.MarkovChainStepsLD = 100000;
  p.evaluate_work(&s);
  // Four loci make 4 * 3 / 2 = 6 pairs, and 100000 steps count as 100 for each pair.
  EXPECT_FLOAT_EQ(s.TotalWork, 600.0f);

  // Unknown-phase genotypes of 3 loci, EM without sub-haplotypes, and the neutrality terms.
  Population g;
  genotypic(g, db, ' ', 0);
  // The double space makes no empty locus, so there are three loci, the exponent in e3 below. No
  // allele vectors have been built: the estimate works on the sample as entered.
  add_pheno(g, "1 2  3", "1 2 4", 1.0f);
  s.TotalWork = 0.0f;
  s.TaskNumber = 0x8 | 0x40 | 0x4000 | 0x80;
  s.InitialConditionsEM = 50;
  s.NumBootstrapReplicatesEM = 2;
  s.NumInitCondBootstrapEM = 10;
  s.ComputeAllSubHaplotypesEM = 0;
  s.NumSimulFuTest = 1000;
  s.NumIterationsNeutralityTests = 500;
  g.evaluate_work(&s);
  const double e3 = std::exp(3.0);
  EXPECT_NEAR(s.TotalWork, e3 * 50 + e3 * 2 * 10 + 20 + 20 + 5, 1e-2);

  // Hardy-Weinberg: type 2 counts both terms.
  s.TotalWork = 0.0f;
  s.TaskNumber = 0x20;
  s.MakeHWExactTest = 1;
  s.MarkovChainStepsHW = 100999;
  s.TypeOfTestHW = 2;
  g.evaluate_work(&s);
  // Whole thousands are taken after multiplying: 100999 steps give 100, and three loci give 302996
  // / 1000 + 0.001, cut to 302 rather than 3 * 100.
  EXPECT_FLOAT_EQ(s.TotalWork, 100.0f + 302.0f);
}

TEST(HPopDbToGam, EstimatedHaplotypesBecomeDefinitions) {
  testsupport::TempDir dir;
  TAlleleDB db;
  Haplo_DB list("no_name");
  HaploDef existing;
  existing.id = "h1";
  existing.data = "A-B";
  list.append(existing);
  Population p;
  p.sample_size = 10.0f;
  auto add = [&](const std::string& a, const std::string& b, float f) {
    TPopHaplotype h;
    // InsertAllPos returns the allele's position at the locus, also for B and C when they are
    // already there, so repeated names share one allele object.
    h.alleles = {db(0, db.InsertAllPos(0, a, 0.0f)), db(1, db.InsertAllPos(1, b, 0.0f))};
    h.separator = '-';
    h.freq = f;
    p.hapl_db.insert(h, f);
  };
  add("A", "B", 0.5f);
  add("C", "B", 0.46f);
  add("C", "D", 0.04f);  // rounds to 0: skipped
  EXPECT_EQ(logged([&] { p.h_pop_db_to_gam(&list, nullptr); }), "");
  ASSERT_EQ(list.size(), 2);
  // Frequencies turn into counts by the sample size: 0.5 * 10 is 5, 0.46 * 10 = 4.6 rounds to 5
  // and 0.04 * 10 = 0.4 rounds to 0. "A-B" matches h1, since the texts built here have no final
  // separator.
  EXPECT_EQ(list[0].total_count, 5);
  EXPECT_EQ(list[1].id, "h2");
  EXPECT_EQ(list[1].data, "C-B");
  EXPECT_EQ(list[1].total_count, 5);
  EXPECT_EQ(p.entry_count, 2);
  EXPECT_FLOAT_EQ(p.sample_size, 10.0f);
}

}  // namespace
