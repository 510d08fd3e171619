// The annealing search on an example small enough to list every grouping: seven populations
// along a cline (tests/fixtures/firstpass, made by make_firstpass_fixtures.py, which computes the
// F_CT of every partition into K groups by an AMOVA over the gene copies).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/numerics.h"
#include "gui/frontier.h"
#include "tests/gui/cline_partitions.h"
#include "tests/support/test_support.h"

// The search's log (set by the click handler in the program).
extern std::ofstream* log_stream;

namespace {

using cline::kP;
using cline::Partition;

std::string fixture(const std::string& name) { return testsupport::fixture("firstpass/" + name).string(); }

// The sites of the .geo file and the hand-over values of the first engine run.
class CLineSearch : public ::testing::TestWithParam<int> {
protected:
  testsupport::TempDir dir;
  Sample sample;

  void SetUp() override {
    testsupport::write_file("cline7.geo", testsupport::read_file(fixture("cline7.geo")));
    testsupport::write_file("SSDP_matrix.txt", testsupport::read_file(fixture("cline7_SSDP_matrix.txt")));
    ASSERT_EQ(sample.read_geographic_file("cline7", nullptr), 1);
    ASSERT_EQ(sample.size(), kP);
    std::ifstream counts(fixture("cline7_nbgenecopies.txt")), within(fixture("cline7_SSDWP.txt"));
    for (int i = 0; i < kP; ++i) {
      int n = 0;
      double w = 0;
      ASSERT_TRUE(counts >> n && within >> w);
      sample.population(i)->set_gene_copies(n);
      sample.population(i)->set_ssdwp(w);
    }
  }

  std::vector<int> groups_of_best(TFrontier& search) {
    std::vector<int> g(kP, -1);
    for (int k = 0; k < search.nb_groups(); ++k) {
      TGroup& group = search.best_groups()[k];
      for (int m = 0; m < group.GetItemsInContainer(); ++m) g[static_cast<std::size_t>(group.at(m)->number())] = k;
    }
    return g;
  }
};

TEST_P(CLineSearch, FindsTheGroupingOfHighestFct) {
  const int K = GetParam();
  TFrontier search(&sample, K);
  testing::internal::CaptureStdout();
  const int graph = search.build_graph();
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(graph, 1);

  // The neighbour graph is the Delaunay triangulation of the rescaled sites.
  std::set<std::pair<int, int>> pairs, expected;
  for (int s = 0; s < search.segments().GetItemsInContainer(); ++s) {
    const TSegment* seg = search.segments().at(s);
    pairs.insert({std::min(seg->pop1, seg->pop2), std::max(seg->pop1, seg->pop2)});
  }
  {
    std::ifstream in(fixture("cline7_neighbours.txt"));
    for (int a, b; in >> a >> b;) expected.insert({a, b});
  }
  ASSERT_EQ(pairs, expected);

  TAmovaFCT& calculator = search.calculator();
  calculator.set_sizes(K, kP);
  ASSERT_EQ(calculator.read_ssdp_matrix("SSDP_matrix.txt"), 1);

  std::ofstream log("search.log");
  log_stream = &log;
  long* seed = search.random_seed();
  *seed = -1;
  ran3(seed);
  for (int process = 0; process < 2; ++process) {
    ASSERT_EQ(search.initial_grouping(), 1);
    search.annealing_process();
  }
  log_stream = nullptr;
  log.close();
  ASSERT_TRUE(search.best_fct_set());

  const std::vector<Partition> all = cline::partitions(fixture("cline7_partitions.txt"), K);
  ASSERT_FALSE(all.empty());
  const Partition& top = cline::highest(all);
  // Neither process started from the best grouping: the moves found it.
  const std::string text = testsupport::read_file("search.log");
  int starts = 0;
  for (std::size_t at = text.find("initFCT: "); at != std::string::npos; at = text.find("initFCT: ", at + 1)) {
    EXPECT_LT(std::stod(text.substr(at + 9)), top.fct - 1e-4) << text;
    ++starts;
  }
  EXPECT_EQ(starts, 2) << text;
  // The highest F_CT of every partition is that of a contiguous one here; the search may pass
  // through groupings that are not contiguous, so this is the value it must reach.
  ASSERT_TRUE(top.contiguous);
  const Partition* best_contiguous = nullptr;
  for (const Partition& p : all)
    if (p.contiguous && (!best_contiguous || p.fct > best_contiguous->fct)) best_contiguous = &p;
  ASSERT_EQ(best_contiguous, &top);

  EXPECT_EQ(cline::canonical(groups_of_best(search)), cline::canonical(top.groups));
  EXPECT_NEAR(search.best_fct(), top.fct, 1e-6);
  // The runner-up is far enough below that the comparison is not decided by rounding.
  double second = -1e9;
  for (const Partition& p : all)
    if (&p != &top) second = std::max(second, p.fct);
  EXPECT_GT(top.fct - second, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Groups, CLineSearch, ::testing::Values(2, 3),
                         [](const auto& info) { return "K" + std::to_string(info.param); });

}  // namespace
