/*
 * Checks the nucleotide routines from single letters up to whole matrices: letter comparison, base
 * composition, site classification, pair distances and the distance matrix. Expected values come
 * from two CSV fixtures and from small cases worked by hand. A pair distance takes its settings
 * through DnaPairInput, where the composition is held by pointer and so has to be computed first
 * and outlive the call; the result comes back in DnaPairResult. Sequence entries only view their
 * text, so each test passes literals or copies kept by entries_of. Tests that compare the log use
 * DnaLogTest, which resets the global E around each of them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/core/errors.h"
#include "engine/core/rectmat.h"
#include "engine/data/nucleotide_distances.h"
#include "tests/support/test_support.h"

namespace {

using Row = std::map<std::string, std::string>;

// Reads a plain comma-separated file into one map per line, keyed by the header; quotes have no
// special meaning. A file that cannot be opened gives an empty list, which the callers catch with
// their minimum row counts.
std::vector<Row> read_csv(const std::string& relative) {
  std::ifstream in(testsupport::fixture(relative));
  std::vector<Row> rows;
  std::string line;
  std::vector<std::string> header;
  // An empty last cell is dropped: "a,b," splits into two cells, not three.
  auto split = [](const std::string& s) {
    std::vector<std::string> out;
    std::stringstream ss(s);
    std::string cell;
    while (std::getline(ss, cell, ',')) out.push_back(cell);
    return out;
  };
  if (!std::getline(in, line)) return rows;
  header = split(line);
  while (std::getline(in, line)) {
    const auto cells = split(line);
    Row r;
    // A short line leaves its last columns out of the map, so a later at() on them throws instead
    // of returning an empty text.
    for (std::size_t k = 0; k < header.size() && k < cells.size(); ++k) r[header[k]] = cells[k];
    rows.push_back(r);
  }
  return rows;
}

// The entries view their sequences: keep copies alive for the whole test program, so that a
// temporary list of sequences can be passed.
std::vector<SequenceEntry> entries_of(const std::vector<std::string>& seqs) {
  // A deque, because push_back leaves references to its elements valid. A growing vector would
  // move its strings and could leave earlier views dangling.
  static std::deque<std::string> kept;
  std::vector<SequenceEntry> e;
  for (const auto& s : seqs) {
    kept.push_back(s);
    e.push_back({kept.back(), 1});
  }
  return e;
}

// Float results against double oracles.
void expect_close(double got, double want, const std::string& what) {
  // The tolerance is relative above 1 and absolute below: 6e-5 for an expected 3.0, but 2e-5 for
  // 0.1.
  EXPECT_NEAR(got, want, 2e-5 * std::max(1.0, std::fabs(want))) << what;
}

// The directory is a member, so it is created before SetUp opens the log and removed after
// TearDown has reset E.
class DnaLogTest : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  void SetUp() override {
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
  }
  void TearDown() override { E.reset_for_tests(); }
  std::string log() { return testsupport::read_file("Zorvan.log"); }
};

TEST(NucleotideDistancesApe, DistancesAndVariancesMatchDistDna) {
  std::map<std::string, std::vector<std::string>> alignments;
  // Sequences keep their file order within an alignment, because i and j of the distance table are
  // zero-based positions in that list.
  for (const Row& r : read_csv("data/dna_alignments.csv")) alignments[r.at("alignment")].push_back(r.at("sequence"));
  const auto rows = read_csv("data/dna_distances_ape.csv");
  // Without this check an unreadable fixture would give no rows and the loop below would pass
  // without testing anything.
  ASSERT_GT(rows.size(), 300u);
  std::map<std::string, BaseComposition> comp;
  // The composition is taken over the whole alignment, not over the two sequences of a pair; the
  // methods that use base frequencies would otherwise give other distances.
  for (const auto& [name, seqs] : alignments) ASSERT_TRUE(comp_nucl_freq(comp[name], entries_of(seqs)));
  for (const Row& r : rows) {
    const auto& seqs = alignments.at(r.at("alignment"));
    // Every site is marked usable, so the mask has no effect on these distances.
    const std::vector<char> mask(seqs.front().size(), 1);
    DnaPairInput in;
    in.usable_mask = &mask;
    in.gamma_a = std::stof(r.at("gamma"));
    in.composition = &comp.at(r.at("alignment"));
    DnaPairResult res;
    const int i = std::stoi(r.at("i"));
    const int j = std::stoi(r.at("j"));
    const std::string what = r.at("alignment") + " " + r.at("model") + " gamma " + r.at("gamma") + " (" +
                             r.at("i") + "," + r.at("j") + ")";
    ASSERT_TRUE(dna_pair_distance(std::stoi(r.at("method")), seqs[i], seqs[j], in, res)) << what;
    expect_close(res.distance, std::stod(r.at("distance")), what + " distance");
    // ape's variances of the gamma forms of JC69 and TN93 follow other formulas (numpy oracle below)
    const bool ape_variance = !(in.gamma_a != 0.0f && (r.at("model") == "JC69" || r.at("model") == "TN93"));
    // A gamma of 0 means no gamma correction, and then all variances are compared. With gamma,
    // those of JC69 and TN93 are skipped here, but their distances are still checked.
    if (ape_variance) expect_close(res.variance, std::stod(r.at("variance")), what + " variance");
  }
}

TEST(NucleotideDistancesNumpy, GapsMissingDataAmbiguitiesWeightsAndTajimaNei) {
  const auto rows = read_csv("data/dna_distances_numpy.csv");
  ASSERT_GT(rows.size(), 130u);
  for (const Row& r : rows) {
    const std::string& s1 = r.at("s1");
    const std::string& s2 = r.at("s2");
    BaseComposition comp;
    // Here the composition comes from the two sequences alone, unlike in the alignment test above.
    ASSERT_TRUE(comp_nucl_freq(comp, entries_of({s1, s2})));
    DnaPairInput in;  // no mask: every site usable
    in.missing = '?';
    // The order is transitions, transversions, deletions.
    in.weights = {std::stof(r.at("wts")), std::stof(r.at("wtv")), std::stof(r.at("wdel"))};
    in.gamma_a = std::stof(r.at("gamma"));
    in.composition = &comp;
    DnaPairResult res;
    const std::string what = "method " + r.at("method") + " gamma " + r.at("gamma") + " w " + r.at("wts") + "/" +
                             r.at("wtv") + "/" + r.at("wdel") + " " + s1 + " " + s2;
    ASSERT_TRUE(dna_pair_distance(std::stoi(r.at("method")), s1, s2, in, res)) << what;
    expect_close(res.distance, std::stod(r.at("distance")), what + " distance");
    expect_close(res.variance, std::stod(r.at("variance")), what + " variance");
  }
}

// The comparison table, row by row: letters giving a transition, a transversion, an ambiguous
// substitution; '-' gives an indel against every letter; everything else is no change.
TEST(NucleotideComparison, FollowsTheIupacTable) {
  // One row for each letter r: the letters that make a transition, a transversion or an ambiguous
  // substitution with it. No letter stands in two columns of a row, so the order of the lookups
  // below does not matter.
  struct TableRow {
    char r;
    const char* ts;
    const char* tv;
    const char* amb;
  };
  const TableRow table[] = {{'A', "G", "CTY", "BKS"}, {'C', "T", "AGR", "DKW"}, {'G', "A", "CTY", "HMW"},
                            {'T', "C", "AGR", "MSV"}, {'R', "", "CTY", ""},     {'Y', "", "AGR", ""},
                            {'K', "", "", "ACM"},     {'M', "", "", "GKT"},     {'S', "", "", "ATW"},
                            {'W', "", "", "CGS"},     {'B', "", "", "A"},       {'D', "", "", "C"},
                            {'H', "", "", "G"},       {'V', "", "", "T"},       {'N', "", "", ""}};
  const std::string letters = "ABCDGHKMNRSTVWY";
  const std::string others = "?X.0 \0";
  for (const TableRow& row : table) {
    for (char c : letters + others) {
      // Letters found in no column share a possible base with r or are no nucleotide codes. For r
      // = A these include D, H, M, R, V, W and N, all of which can stand for A, while B, K and S
      // cannot and are ambiguous substitutions.
      NucleotideChange want = NO_CHANGE;
      if (c && std::string(row.ts).find(c) != std::string::npos) want = TRANSITION;
      else if (c && std::string(row.tv).find(c) != std::string::npos) want = TRANSVERSION;
      else if (c && std::string(row.amb).find(c) != std::string::npos) want = AMBIGUOUS_SUBSTITUTION;
      EXPECT_EQ(compare_nucleotides(row.r, c), want) << row.r << " " << c;
    }
    EXPECT_EQ(compare_nucleotides(row.r, '-'), INDEL) << row.r;
    // The gap is tried on both sides, since the first argument is not always the sequence with the
    // base.
    EXPECT_EQ(compare_nucleotides('-', row.r), INDEL) << row.r;
  }
  for (char c : others) {
    // A gap counts as an indel only against a nucleotide letter; against missing data or other
    // characters it is no change.
    EXPECT_EQ(compare_nucleotides('-', c), NO_CHANGE);
    EXPECT_EQ(compare_nucleotides(c, 'A'), NO_CHANGE);
  }
  EXPECT_EQ(compare_nucleotides('-', '-'), NO_CHANGE);
}

TEST(NucleotideReference, PrefersUnambiguousLettersAndKeepsSeparators) {
  // site 0: R, A, G -> A; site 1: ?, N, N -> N; site 2: all missing; site 3: separator of entry 0;
  // site 4: gap is a letter like any other
  const auto e = entries_of({"R??.-", "AN?CA", "GN?GA"});
  // An ambiguous letter gives way to an unambiguous one further down, but the first unambiguous
  // letter stays: site 0 moves from R to A and ignores the later G.
  EXPECT_EQ(build_arbitrary_dna_reference(e, '?', '.'), "AN?.-");
  EXPECT_EQ(build_arbitrary_dna_reference({}, '?', '.'), "");
}

TEST(NucleotideComposition, CountsBasesOverEveryLetterAndRenormalises) {
  BaseComposition bc;
  // The gap and the N do not dilute the result: four bases are left and each gets 1/4, not 1/6.
  ASSERT_TRUE(comp_nucl_freq(bc, entries_of({"ACGT-N"})));
  for (float f : bc.freq) EXPECT_FLOAT_EQ(f, 0.25f);
  EXPECT_FLOAT_EQ(bc.gc_content, 0.5f);

  BaseComposition weighted;
  // The second number is how many copies the entry stands for. AAC? three times gives 6 A and 3 C,
  // and its missing letters are not counted.
  ASSERT_TRUE(comp_nucl_freq(weighted, {{"AAC?", 3}, {"GGTT", 1}}));
  // A 6, C 3, G 2, T 2 of 13 bases
  EXPECT_FLOAT_EQ(weighted.freq[BASE_A], 6.0f / 13);
  EXPECT_FLOAT_EQ(weighted.freq[BASE_C], 3.0f / 13);
  EXPECT_FLOAT_EQ(weighted.freq[BASE_G], 2.0f / 13);
  EXPECT_FLOAT_EQ(weighted.freq[BASE_T], 2.0f / 13);
  EXPECT_FLOAT_EQ(weighted.gc_content, 5.0f / 13);

  // computed once per sample: a second call keeps the first composition
  ASSERT_TRUE(comp_nucl_freq(weighted, entries_of({"CCCC"})));
  // From CCCC alone the frequency of C would be 1. A new sample therefore needs a new
  // BaseComposition.
  EXPECT_FLOAT_EQ(weighted.freq[BASE_C], 3.0f / 13);
}

TEST(NucleotideComposition, OfAPairOverItsUsableSites) {
  const std::vector<char> mask{1, 1, 1, 0, 1};
  BaseComposition bc;
  // Letters are counted one by one, so a site with a base in only one of the sequences still adds
  // that base, as the second A and the last G do.
  EXPECT_EQ(compute_pairwise_nucl_freq(bc, "AAC-G", "A?CTN", &mask), 1);
  // A 3, C 2, G 1 of 6 bases; the T is at an unusable site
  EXPECT_FLOAT_EQ(bc.freq[BASE_A], 0.5f);
  EXPECT_FLOAT_EQ(bc.freq[BASE_C], 2.0f / 6);
  EXPECT_FLOAT_EQ(bc.freq[BASE_G], 1.0f / 6);
  EXPECT_FLOAT_EQ(bc.freq[BASE_T], 0.0f);
  // With no base at all the call still succeeds and gives zeros instead of dividing by zero. It
  // also overwrites the values of the call before, unlike comp_nucl_freq.
  EXPECT_EQ(compute_pairwise_nucl_freq(bc, "--", "??", nullptr), 1);
  for (float f : bc.freq) EXPECT_EQ(f, 0.0f);
}

TEST_F(DnaLogTest, CompositionOfAnEmptyListIsRefused) {
  BaseComposition bc;
  EXPECT_FALSE(comp_nucl_freq(bc, {}));
  // The refusal is also reported, and a fresh E numbers that report 1.
  EXPECT_EQ(log(), "   1 <ERROR # 1> from function \"PopulDNA::comp_nucl_freq()\" : haplotype list is empty\n");
}

// Builds the reference from the entries themselves and classifies every site against it. The
// default allows up to 5 percent missing data at a usable site.
DnaSiteState classify(const std::vector<SequenceEntry>& e, DnaWeights w = {}, float allowed = 0.05f) {
  DnaSiteState st;
  const std::string ref = build_arbitrary_dna_reference(e, '?', '.');
  EXPECT_EQ(compare_DNA_sequences(st, ref, e, 0.0f + [&] {
    // The sample size is the sum of the copies, not the number of entries, as the share of missing
    // data is measured against it.
    float n = 0;
    for (const auto& x : e) n += static_cast<float>(x.count);
    return n;
  }(), '?', '.', w, allowed), 1);
  return st;
}

TEST(NucleotideSites, TwoTransversionsCountAsATransitionToo) {
  const auto st = classify(entries_of({"A", "C", "T"}));
  // The reference is A, and both C and T are transversions from it. As C and T differ from each
  // other by a transition, the second one is counted as a transition: 1 + 1 = 2 substitutions.
  EXPECT_EQ(st.transversion_flags[0], 2);
  EXPECT_EQ(st.n_transversions, 1);
  EXPECT_EQ(st.n_transitions, 1);
  EXPECT_EQ(st.n_substitutions, 2);
  EXPECT_EQ(st.n_transversion_sites, 1);
  EXPECT_EQ(st.n_substitution_sites, 1);
  // Sites are counted by kind once, and this one already counts as a transversion site.
  EXPECT_EQ(st.n_transition_sites, 0);
  EXPECT_EQ(st.polymorphic_count, 1);

  const auto amb = classify(entries_of({"A", "C", "Y"}));
  // Y means C or T, so next to a C it is no proof of a third base and adds no second change.
  EXPECT_EQ(amb.transversion_flags[0], 1);
  EXPECT_EQ(amb.n_substitutions, 1);
}

TEST(NucleotideSites, GapColumnsMissingDataAndSeparators) {
  // sites: all gaps | one missing of 3 | indel | transition | separator | ambiguous only
  const auto e = entries_of({"-AAA.A", "-?AA.A", "-A-G.K"});
  // One of three letters is missing at site 1, which is below the limit of 0.5, so the site stays
  // usable.
  const auto st = classify(e, {}, 0.5f);
  EXPECT_EQ(st.n_observed_sites, 4);  // separator and all-gap column left out
  EXPECT_EQ(st.usable_count, 4);
  EXPECT_EQ(st.usable_mask, (std::vector<char>{0, 1, 1, 1, 0, 1}));
  EXPECT_FLOAT_EQ(st.missing_fraction[1], 1.0f / 3);
  EXPECT_EQ(st.n_indels, 1);
  EXPECT_EQ(st.n_indel_sites, 1);
  EXPECT_EQ(st.n_transitions, 1);
  EXPECT_EQ(st.n_transition_sites, 1);
  EXPECT_EQ(st.n_substitution_sites, 2);  // transition site and ambiguous site
  // K against A adds a substitution but neither a transition nor a transversion, so this total is
  // larger than the two kinds together.
  EXPECT_EQ(st.n_substitutions, 2);
  EXPECT_EQ(st.polymorphic, (std::vector<char>{0, 0, 1, 1, 0, 1}));
  EXPECT_EQ(st.polymorphic_count, 3);

  // more missing data than allowed: unusable but still observed
  const auto strict = classify(e, {}, 0.2f);
  // One third is now above the limit of 0.2, so usable sites fall from 4 to 3 while the observed
  // ones stay at 4.
  EXPECT_EQ(strict.usable_mask[1], 0);
  EXPECT_EQ(strict.n_observed_sites, 4);
  EXPECT_EQ(strict.usable_count, 3);
}

TEST(NucleotideSites, ChangesOfAZeroWeightAreNotPolymorphic) {
  // Transitions weigh nothing here, so A/G at the first site is neither counted nor polymorphic,
  // though the site remains usable.
  const auto st = classify(entries_of({"AC", "GC"}), {0.0f, 1.0f, 1.0f});
  EXPECT_EQ(st.polymorphic_count, 0);
  EXPECT_EQ(st.n_transitions, 0);
  EXPECT_EQ(st.usable_count, 2);
}

TEST_F(DnaLogTest, SampleSizeZeroStopsTheClassification) {
  DnaSiteState st;
  // A marker value: it shows below that the call returned before it reset the counters, although
  // the mask had already been given its two sites.
  st.n_transitions = 7;
  EXPECT_EQ(compare_DNA_sequences(st, "AC", entries_of({"AC", "GC"}), 0.0f, '?', '.', {}, 0.05f), 0);
  EXPECT_EQ(st.n_transitions, 7);
  EXPECT_EQ(st.usable_mask.size(), 2u);
  EXPECT_EQ(log(), "   1 <ERROR # 1> from function \"PopulDNA::compare_DNA_sequences()\" : sample size is zero\n");
  // An empty reference also gives 0. The log was compared before this call, so only the return
  // value is fixed here.
  EXPECT_EQ(compare_DNA_sequences(st, "", entries_of({"AC"}), 1.0f, '?', '.', {}, 0.05f), 0);
}

// Site rules that decide which sites each routine compares.
TEST(NucleotidePairRules, SitesComparedByEachRoutine) {
  struct Case {
    int method;
    const char* s1;
    const char* s2;
    DnaWeights w;
    // A negative value means that the distance is not checked and only the number of sites is.
    float distance;
    int sites;  // pair_sites where the routine sets it, else -1
  };
  // Two traces: ACGT/GTGT differs at 2 of 4 sites, so p = 0.5 and Jukes-Cantor gives -0.75 * ln(1
  // - 2/3) = 0.824. AACT/GACA with weights 2, 3, 1 has the transition A/G and the transversion
  // T/A, which makes 2 + 3 = 5.
  const Case cases[] = {
      // two differences on four sites
      {1, "ACGT", "GTGT", {}, 0.8239592f, 4},
      // identical gaps are compared sites for diff and p only
      {0, "A-C", "A-C", {}, 0.0f, -1},
      {1, "A-CA", "A-CG", {}, -0.75f * std::log(1.0f - 1.3333334f / 3), 3},
      // gap against a base: a difference of wdel for diff, a site without difference for JC, K2P
      {0, "AAC", "A-C", {1, 1, 2}, 2.0f, -1},
      {1, "AACA", "A-CG", {}, -0.75f * std::log(1.0f - 1.3333334f / 4), 4},
      {2, "AACA", "A-CG", {}, 0.5f * std::log(1 / (1 - 2 * 0.25f)), 4},
      // ... left out by Tamura and the two base-pair routines
      {5, "AACAAAAAA", "A-CGAAAAA", {}, -1.0f, 8},
      {4, "AACAAAAAA", "A-CGAAAAA", {}, -1.0f, 8},
      {6, "AACAAAAAA", "A-CGAAAAA", {}, -1.0f, 8},
      // missing data in one text: compared without a difference in diff
      {0, "ACGT", "A?G?", {}, 0.0f, -1},
      // transitions of weight 0 still count their sites
      {2, "AACT", "GACT", {0, 1, 1}, 0.0f, 4},
      // unknown method codes give the pairwise difference
      {9, "AACT", "GACA", {2, 3, 1}, 5.0f, -1},
      {-1, "AACT", "GACA", {}, 2.0f, -1},
  };
  // Equal frequencies are set by hand because the gap cases contain no T. A composition taken from
  // them would make methods 4 and 6 refuse the pair, as they do when a base is missing.
  BaseComposition comp;
  comp.freq[0] = comp.freq[1] = comp.freq[2] = comp.freq[3] = 0.25f;
  comp.gc_content = 0.5f;
  for (const Case& c : cases) {
    DnaPairInput in;
    in.weights = c.w;
    in.composition = &comp;
    DnaPairResult r;
    // A marker that stays in place when a routine does not set the number of sites.
    r.sites = -1;
    ASSERT_TRUE(dna_pair_distance(c.method, c.s1, c.s2, in, r)) << c.method << c.s1;
    if (c.distance >= 0.0f) {
      EXPECT_NEAR(r.distance, c.distance, 1e-6) << c.method << " " << c.s1 << " " << c.s2;
    }
    EXPECT_EQ(r.sites, c.sites) << c.method << " " << c.s1 << " " << c.s2;
  }
}

TEST(NucleotidePairRules, IdenticalSequencesAreAtZeroWithEveryMethod) {
  BaseComposition comp;
  // The text holds every base twice, so no method refuses it for a missing base or an extreme GC
  // content.
  ASSERT_TRUE(comp_nucl_freq(comp, entries_of({"ACGTTGCA"})));
  for (int method = 0; method <= 6; ++method)
    for (float a : {0.0f, 0.5f}) {
      DnaPairInput in;
      in.gamma_a = a;
      in.composition = &comp;
      DnaPairResult r;
      // Both fields start at 9, so the zeros below must have been written by the call.
      r.distance = r.variance = 9.0f;
      ASSERT_TRUE(dna_pair_distance(method, "ACGTTGCA", "ACGTTGCA", in, r)) << method;
      EXPECT_EQ(r.distance, 0.0f) << method;
      EXPECT_EQ(r.variance, 0.0f) << method;
    }
}

TEST(NucleotidePairRules, OnlyUsableSitesAreCompared) {
  const std::vector<char> mask{1, 0, 1, 0};
  DnaPairInput in;
  in.usable_mask = &mask;
  DnaPairResult r;
  // The sequences differ only at the second and fourth sites, which the mask excludes.
  ASSERT_TRUE(diff_dist("ACGT", "AGGA", in, r));
  EXPECT_EQ(r.distance, 0.0f);
  ASSERT_TRUE(jk_dist("ACGT", "GGGA", in, r));
  // The first and third sites remain: A/G differs and G/G does not.
  EXPECT_EQ(r.sites, 2);
  EXPECT_EQ(r.differences, 1);
}

// Refusals: the routine's result and its exact reports.
TEST_F(DnaLogTest, RefusedCorrectionsAndTheirReports) {
  struct Case {
    const char* name;
    int method;
    float gamma;
    const char* s1;
    const char* s2;
    const char* composition_of;  // sequences the composition comes from, "" for the pair
    std::vector<std::string> reports;
  };
  // The reports are written out in full, since their wording, brackets and trailing blanks are
  // compared with the log exactly.
  const std::string jk = "<WARNING # 1> from function \"PopulDNA::jk_dist()\" : sequences too divergent for Jukes "
                         "and Cantor correction";
  const std::string k2 = "<WARNING # 1> from function \"PopulDNA::kim2p_dist()\" : sequences too divergent for "
                         "Kimura-2P correction";
  const std::string tn = "<ERROR # 1> from function \"PopulDNA::tajnei_dist(s1, s2)\" : a nucleotide is not found, "
                         "impossible to apply Tajima-Nei correction ";
  const std::string tn_far = "<WARNING # 1> from function \"PopulDNA::tajnei_dist(s1, s2)\" : sequences too "
                             "divergent for Tajima-Nei correction";
  const std::string tam = "<ERROR # 1> from function \"PopulDNA::tamura_dist(s1, s2)\" : nucleotide composition too "
                          "unbalanced for Tamura correction";
  const std::string t93 = "<WARNING # 1> from function \"PopulDNA::tamnei_dist(s1,s2)\" : nucleotide composition too "
                          "unbalanced for Tamura-Nei correction";
  // Number 2, because this refusal adds a second warning to the one above; both are expected for
  // the gamma case.
  const std::string t93_136 = "<WARNING # 2> from function \"PopulDNA::tamnei_dist(s1,s2)\" : distance matrix could "
                              "not be computed";
  // Each pair puts the argument of a logarithm at or below zero or lacks a needed base. ACGT/GTCT
  // differs at 3 of 4 sites, so 1 - 4/3 * 0.75 = 0. AC/GT has only transitions, so 1 - 2P - Q =
  // -1. AAAA/CACA has transversions at half its sites, so 1 - 2Q = 0.
  const Case cases[] = {
      {"JC p = 0.75", 1, 0.0f, "ACGT", "GTCT", "", {jk}},
      {"JC gamma p = 0.75", 1, 1.0f, "ACGT", "GTCT", "", {jk}},
      {"K2P w1 <= 0", 2, 0.0f, "AC", "GT", "", {k2}},
      {"K2P w2 <= 0", 2, 0.0f, "AAAA", "CACA", "", {k2}},
      {"K2P gamma w1 <= 0", 2, 0.5f, "ACAC", "GTAC", "", {k2}},
      {"TN base missing", 4, 0.0f, "AACG", "GACG", "", {tn}},
      {"TN too divergent", 4, 0.0f, "ACGTACGT", "CATGCATG", "", {tn_far}},
      {"Tamura GC 0", 5, 0.0f, "AATA", "ATTA", "", {tam}},
      {"Tamura GC 1", 5, 0.0f, "CCGC", "CGGC", "", {tam}},
      {"Tamura w1 <= 0", 5, 0.0f, "AGCT", "GACT", "", {tam}},
      {"TN93 base missing", 6, 0.0f, "AACG", "GACG", "", {t93}},
      {"TN93 w <= 0", 6, 0.0f, "ACGTACGT", "GTACGTAC", "", {t93}},
      {"TN93 gamma out of range", 6, 0.5f, "ACGTACGT", "GTACGTAC", "", {t93, t93_136}},
  };
  int line = 0;
  std::string expected;
  for (const Case& c : cases) {
    BaseComposition comp;
    ASSERT_TRUE(comp_nucl_freq(comp, entries_of({c.s1, c.s2})));
    DnaPairInput in;
    in.gamma_a = c.gamma;
    in.composition = &comp;
    DnaPairResult r;
    // Done for every case, so that its reports start again at 1 and the log holds only what this
    // case wrote.
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
    EXPECT_FALSE(dna_pair_distance(c.method, c.s1, c.s2, in, r)) << c.name;
    expected.clear();
    line = 0;
    for (const auto& rep : c.reports) {
      const std::string num = std::to_string(++line);
      // The line number is right-aligned in four columns.
      expected += std::string(4 - num.size(), ' ') + num + " " + rep + "\n";
    }
    EXPECT_EQ(log(), expected) << c.name;
  }
}

// Four sequences of ten sites. Numbers 2 and 3 are the furthest apart with 4 differences; 0 and 3
// differ at 3 sites.
const char* const kAlign[] = {"ACGTACGTAC", "ACGTACGTTC", "GCGTACGTTA", "ACGAACCTTC"};

// String literals live as long as the program, so they can be viewed directly without entries_of.
std::vector<SequenceEntry> four() {
  std::vector<SequenceEntry> e;
  for (const char* s : kAlign) e.push_back({s, 1});
  return e;
}

TEST(NucleotideMatrix, DistancesBelowStandardDeviationsAboveZeroOnTheDiagonal) {
  for (int method : {0, 1, 2, 3, 4, 5, 6}) {
    const auto e = four();
    BaseComposition comp;
    DnaPairResult work;
    std::unique_ptr<RectMat> m;
    // Starts at a value no distance can give, so the check at the end proves that it was set.
    int maxd = -1;
    ASSERT_EQ(dna_distance_matrix(e, method, {}, comp, work, 0, 10, m, maxd), 1) << method;
    ASSERT_TRUE(m);
    ASSERT_EQ(m->rows, 4);
    BaseComposition pc;
    // The expected pairs use the composition of all four sequences, as the matrix does, and not
    // that of each pair.
    comp_nucl_freq(pc, e);
    double largest = 0;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ((*m)(i, i), 0.0);
      for (int j = 0; j < i; ++j) {
        DnaPairInput in;
        in.composition = &pc;
        DnaPairResult r;
        ASSERT_TRUE(dna_pair_distance(method, kAlign[i], kAlign[j], in, r));
        // The lower triangle holds the distance, the upper one the square root of its variance, so
        // the matrix is not symmetric and the order of the indices matters.
        EXPECT_FLOAT_EQ((*m)(i, j), r.distance) << method;
        EXPECT_FLOAT_EQ((*m)(j, i), std::sqrt(r.variance)) << method;
        largest = std::max(largest, (*m)(i, j));
      }
    }
    // The maximum is cut to a whole number, not rounded, and is taken over the distances only, not
    // the deviations.
    EXPECT_EQ(maxd, static_cast<int>(largest)) << method;
  }
}

TEST(NucleotideMatrix, ScalesPerSequenceExceptForThePairwiseDifference) {
  const auto e = four();
  BaseComposition comp;
  DnaPairResult work;
  std::unique_ptr<RectMat> raw, scaled, diff;
  int maxd = 0;
  ASSERT_EQ(dna_distance_matrix(e, 3, {}, comp, work, 0, 10, raw, maxd), 1);
  EXPECT_EQ(maxd, 0);
  ASSERT_EQ(dna_distance_matrix(e, 3, {}, comp, work, 1, 10, scaled, maxd), 1);
  // The largest distance is 4 differences in 10 sites. Unscaled, 0.4 is cut to 0; multiplied by
  // the 10 sites it becomes 4.
  EXPECT_EQ(maxd, 4);
  EXPECT_FLOAT_EQ((*scaled)(3, 0), static_cast<float>((*raw)(3, 0) * 10));
  // The standard deviations in the upper triangle are scaled by the same factor.
  EXPECT_NEAR((*scaled)(0, 3), (*raw)(0, 3) * 10, 1e-6);
  // Every code outside the table counts differences, which are per sequence already.
  for (const int method : {0, 7, 8, 9, -1, 12}) {
    ASSERT_EQ(dna_distance_matrix(e, method, {}, comp, work, 1, 10, diff, maxd), 1) << method;
    // The pair has 3 differences and stays at 3 although scaling is switched on; multiplied by the
    // sites it would be 30.
    EXPECT_EQ((*diff)(3, 0), 3.0) << method;
  }
}

TEST_F(DnaLogTest, AMatrixThatCannotBeComputedLeavesNothing) {
  BaseComposition comp;
  DnaPairResult work;
  int maxd = 0;
  // The pointer starts with a matrix in it, so the check after the failure shows that the old one
  // is dropped and cannot be taken for a result.
  auto m = std::make_unique<RectMat>(2, 2);

  // unequal lengths
  EXPECT_EQ(dna_distance_matrix(entries_of({"ACGT", "ACG", "ACGT"}), 0, {}, comp, work, 0, 4, m, maxd), 0);
  EXPECT_FALSE(m);
  // a refused pair
  m = std::make_unique<RectMat>(2, 2);
  // The first pair is fine. The third sequence differs from the others at 3 of 4 sites, which
  // Jukes-Cantor refuses, and one refused pair gives up the whole matrix.
  EXPECT_EQ(dna_distance_matrix(entries_of({"ACGT", "ACGT", "GTCT"}), 1, {}, comp, work, 0, 4, m, maxd), 0);
  EXPECT_FALSE(m);
  // no haplotype
  EXPECT_EQ(dna_distance_matrix({}, 0, {}, comp, work, 0, 4, m, maxd), 0);
  // a stop after the first row
  int rows = 0;
  // The callback returns false on its first call, as 1 < 1 does not hold. The work stops there, so
  // it is called once and not for the remaining rows.
  EXPECT_EQ(dna_distance_matrix(four(), 0, {}, comp, work, 0, 4, m, maxd, [&] { return ++rows < 1; }), 0);
  EXPECT_EQ(rows, 1);
  EXPECT_FALSE(m);
  EXPECT_EQ(log(),
            "   1 <ERROR # 1> from function \"PopulDNA::compute_distance_matrix(ofstream)\" : distance matrix could "
            "not be computed\n"
            "   2 <WARNING # 1> from function \"PopulDNA::jk_dist()\" : sequences too divergent for Jukes and Cantor "
            "correction\n"
            "   3 <ERROR # 2> from function \"PopulDNA::compute_distance_matrix(ofstream)\" : distance matrix could "
            "not be computed\n"
            "   4 <ERROR # 3> from function \"PopulDNA::compute_distance_matrix()\" : haplotype list is empty\n");
}

TEST(NucleotideMatrix, EmptyFirstSequenceGivesAZeroMatrix) {
  BaseComposition comp;
  DnaPairResult work;
  int maxd = 3;
  std::unique_ptr<RectMat> m;
  // An empty first sequence leaves no sites to compare, so the call succeeds even though the
  // second one is longer; with a non-empty first sequence, unequal lengths fail.
  ASSERT_EQ(dna_distance_matrix(entries_of({"", "AC"}), 0, {}, comp, work, 0, 0, m, maxd), 1);
  ASSERT_TRUE(m);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) EXPECT_EQ((*m)(i, j), 0.0);
  // The earlier value 3 is replaced, so nothing is left over from before the call.
  EXPECT_EQ(maxd, 0);
}

}  // namespace
