#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/core/distmat.h"
#include "engine/core/errors.h"
#include "engine/data/haplodef.h"
#include "engine/data/population.h"
#include "engine/within/samples.h"
#include "tests/support/test_support.h"

namespace {

// Log line of the n-th report, the k-th of its type.
std::string log_line(int n, const char* type, int k, const std::string& fn, const std::string& text) {
  std::ostringstream os;
  os.width(4);
  os << n << " <" << type << " # " << k << "> from function \"" << fn << "\" : " << text << "\n";
  return os.str();
}

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

struct SampleSpec {
  std::string name;
  std::vector<std::pair<std::string, int>> haplotypes;  // id, count
};

// A project's haplotype list, distance matrix and samples. The matrix rows are labelled in an
// order other than the list's, so a definition's list position is not its matrix row.
struct SharedFixture {
  Haplo_DB list;
  DistMat d;
  Samples samples;

  void define(const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
      HaploDef h;
      h.id = id;
      list.append(h);
    }
  }
  // Distances given by label; the matrix rows follow `labels`.
  void matrix(const std::vector<std::string>& labels,
              const std::vector<std::tuple<std::string, std::string, float>>& distances, float other) {
    const int n = static_cast<int>(labels.size());
    d.set_size(n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j) d(i, j) = other;
    auto row = [&](const std::string& id) {
      for (int i = 0; i < n; ++i)
        if (labels[static_cast<std::size_t>(i)] == id) return i;
      return -1;
    };
    for (const auto& [a, b, v] : distances) d(row(a), row(b)) = v;
    d.set_labels(labels);
    ASSERT_EQ(list.associate_with1(d), 1);
  }
  void add(const SampleSpec& sample) {
    auto p = std::make_unique<Population>();
    p->name = sample.name;
    int size = 0;
    for (const auto& [id, count] : sample.haplotypes) {
      p->haplo_list.emplace_back(list.find_id(id), count);
      size += count;
    }
    p->sample_size = static_cast<float>(size);
    samples.populations.push_back(std::move(p));
  }
  Population& pop(int i) { return samples[i]; }
};

// List h1 h2 h3 h4; rows h3 h1 h4 h2. d(h1,h2) = 0, d(h2,h3) = 0, d(h1,h3) = 1, the rest 2.
void build_chain(SharedFixture& f) {
  f.define({"h1", "h2", "h3", "h4"});
  f.matrix({"h3", "h1", "h4", "h2"}, {{"h1", "h2", 0.0f}, {"h2", "h3", 0.0f}, {"h1", "h3", 1.0f}}, 2.0f);
  f.add({"pop1", {{"h1", 3}, {"h2", 2}}});
  f.add({"pop2", {{"h3", 4}, {"h4", 1}}});
  f.add({"p3", {{"h4", 5}}});
  f.add({"nil", {}});
}

class SharedHaplotypes : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  void SetUp() override {
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
  }
  void TearDown() override { E.reset_for_tests(); }
  std::string log() {
    E.reset_for_tests();
    return testsupport::read_file("Zorvan.log");
  }
};

TEST_F(SharedHaplotypes, PairsAtDistanceZeroByMatrixRow) {
  SharedFixture f;
  build_chain(f);
  const std::string header = "\n\tHaplotypes shared between \"";
  struct Case {
    int a, b;
    std::string expected;
  } cases[] = {
      // A sample with itself: each pair of distinct entries once, a before b.
      {0, 0, header + "pop1\" and \"pop1\":\n\n\t\th1 = h2\n\n"},
      {0, 1, header + "pop1\" and \"pop2\":\n\n\t\th2 = h3\n\n"},
      {1, 0, header + "pop2\" and \"pop1\":\n\n\t\th3 = h2\n\n"},
      {0, 2, ""},
      {1, 1, ""},
      {1, 2, header + "pop2\" and \"p3\":\n\n\t\th4 = h4\n\n"},
      {2, 2, ""},
      {3, 0, ""},
      {0, 3, ""},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    EXPECT_EQ(f.pop(c.a).print_out_redondant(&f.pop(c.b), &out, f.d), 1);
    EXPECT_EQ(out.str(), c.expected) << c.a << " with " << c.b;
  }
  EXPECT_EQ(log(), "");
}

TEST_F(SharedHaplotypes, SeveralIdenticalPairsShareOneHeader) {
  SharedFixture f;
  f.define({"a", "b", "c"});
  f.matrix({"a", "b", "c"}, {}, 0.0f);  // all three identical
  f.add({"s", {{"a", 1}, {"b", 1}, {"c", 1}}});
  f.add({"t", {{"c", 2}}});
  std::ostringstream self, other;
  f.pop(0).print_out_redondant(&f.pop(0), &self, f.d);
  f.pop(0).print_out_redondant(&f.pop(1), &other, f.d);
  EXPECT_EQ(self.str(), "\n\tHaplotypes shared between \"s\" and \"s\":\n\n\t\ta = b\n\t\ta = c\n\t\tb = c\n\n");
  EXPECT_EQ(other.str(), "\n\tHaplotypes shared between \"s\" and \"t\":\n\n\t\ta = c\n\t\tb = c\n\t\tc = c\n\n");
}

TEST_F(SharedHaplotypes, DefinitionWithoutMatrixRowIsReportedAndNotShared) {
  SharedFixture f;
  build_chain(f);
  f.list[0].matrix_index = -1;  // h1 left unassociated
  std::ostringstream out;
  f.pop(0).print_out_redondant(&f.pop(0), &out, f.d);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(log(), log_line(1, "ERROR", 1, "TriMat::operator()", Errors::message(1)));
}

TEST_F(SharedHaplotypes, ClassTablesCountByMatrixRow) {
  SharedFixture f;
  build_chain(f);
  std::ostringstream out;
  f.samples.print_out_haplo_cl(&out, f.d, &f.list);

  // Wn 4, Wh 2, P 4: T = 9 * 4 + 12 = 48. Classes {h1, h2}, {h3}, {h4}: membership is against the
  // head only, so h2 (at 0 from h3) is counted under h3 as well.
  const std::string heads = "  Haplotype:     pop1     pop2       p3      nil\n" + blanks(12) +
                            "      (5)      (5)      (5)      (0)\n" + std::string(48, '-') + "\n";
  const std::string tail = "\n" + blanks(48) + "\n";
  const std::string absolute = "\n\nTable of the Haplotype distribution through the Populations:\n\n" + heads +
                               "h1          \n"
                               "h2               5        0        0        0   " + tail +
                               "h3               2        4        0        0   " + tail +
                               "h4               0        1        5        0   " + tail;
  // Column sums 7, 5, 5 and 0; the empty sample keeps its zeros.
  const std::string relative = "\n\nRelative frequencies:\n\n" + heads +
                               "h1          \n"
                               "h2           0.714        0        0        0   " + tail +
                               "h3           0.286      0.8        0        0   " + tail +
                               "h4               0      0.2        1        0   " + tail;
  EXPECT_EQ(out.str(), absolute + relative);
  EXPECT_EQ(out.precision(), 3);
  EXPECT_EQ(log(), "");
}

TEST_F(SharedHaplotypes, DistinctHaplotypesInConstantModeGiveOneClassEach) {
  SharedFixture f;
  f.define({"x", "yy", "z"});
  // Frequency data: a constant matrix of dim 2 whatever the number of definitions.
  f.d.constant_mode = 1;
  f.d.create(2);
  ASSERT_EQ(f.list.associate_with2(f.d), 1);
  f.add({"A", {{"x", 2}, {"z", 2}}});
  f.add({"B", {{"yy", 4}}});
  std::ostringstream out;
  f.samples.print_out_haplo_cl(&out, f.d, &f.list);
  // Wn 1, Wh 2, P 2: T = 6 * 2 + 12 = 24.
  const std::string heads = "  Haplotype:     A     B\n" + blanks(12) + "   (4)   (4)\n" + std::string(24, '-') + "\n";
  const std::string tail = "\n" + blanks(24) + "\n";
  EXPECT_EQ(out.str(), "\n\nTable of the Haplotype distribution through the Populations:\n\n" + heads +
                           " x" + blanks(10) + "  2   " + "  0   " + tail +
                           "yy" + blanks(10) + "  0   " + "  4   " + tail +
                           " z" + blanks(10) + "  2   " + "  0   " + tail +
                           "\n\nRelative frequencies:\n\n" + heads +
                           " x" + blanks(10) + "0.5   " + "  0   " + tail +
                           "yy" + blanks(10) + "  0   " + "  1   " + tail +
                           " z" + blanks(10) + "0.5   " + "  0   " + tail);
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b) {
      std::ostringstream pairs;
      f.pop(a).print_out_redondant(&f.pop(b), &pairs, f.d);
      EXPECT_EQ(pairs.str(), "");
    }
}

TEST_F(SharedHaplotypes, MatrixOfAnotherSizeGivesWarning135AndNoTable) {
  SharedFixture f;
  build_chain(f);
  f.d.create(3);
  std::ostringstream out;
  f.samples.print_out_haplo_cl(&out, f.d, &f.list);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(log(), log_line(1, "WARNING", 1, " Samples::print_out_haplo_cl()",
                            "haplotype list incompatible with distance matrix"));
}

}  // namespace

namespace {

// The two consistency checks of the class tables: a definition left out of every class stops
// the report; a listing whose separators do not match the classes is logged and the report goes on.
TEST(HaplotypeClassChecks, LogTheirTextsOnTheProgressStream) {
  struct Case {
    const char* name;
    std::vector<char> in_class;
    std::size_t classes;
    std::vector<int> listing;
    bool result;
    std::string logged;
  } cases[] = {
      {"consistent", {1, 1, 1}, 2, {0, 1, -1, 2, -1}, true, ""},
      {"definition in no class", {1, 0, 1}, 2, {0, -1, 2, -1}, false,
       "\n\tSamples::print_out_haplo_cl(): inconsistent class found.\n\n"},
      {"separator missing", {1, 1, 1}, 2, {0, 1, 2, -1}, true,
       "\n\tSamples::print_out_haplo_cl():the number of class separator is not right.\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    std::ostream* saved = _ZOS_;
    _ZOS_ = &out;
    EXPECT_EQ(check_haplotype_classes(c.in_class, c.classes, c.listing), c.result);
    _ZOS_ = saved;
    EXPECT_EQ(out.str(), c.logged);
  }
}

}  // namespace
