/*
 * Checks random deviates, special functions, a root finder and a string helper against reference
 * values, closed forms and sample statistics. Random draws come from one stream kept inside ran3:
 * a negative seed restarts it and a positive one continues it, so tests that need repeatable draws
 * restart it first. Tests that look at reports run in a fixture that gives the global E a fresh
 * log and compare the text of that log. Bounds on sample means and variances are five standard
 * errors wide, worked out from the theoretical variance and the number of draws.
 */
#include <set>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <climits>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/numerics.h"
#include "tests/support/test_support.h"

namespace {

// The member dir is built before SetUp opens the log and destroyed after TearDown has reset E, so
// it outlives the use of the log. Resetting on both sides keeps report counters from leaking
// between tests.
class NumericsLog : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  void SetUp() override {
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
  }
  void TearDown() override { E.reset_for_tests(); }
  std::string log() { return testsupport::read_file("Zorvan.log"); }
};

// Draws as integers mj (deviate = mj * 1e-9) from tests/fixtures/core/ran3_reference.py.
struct StreamCase {
  long seed;
  std::vector<long> first5;
  long draw56;
  long draw200;
};

TEST(Ran3, NegativeSeedsFollowTheReferenceGenerator) {
  const StreamCase cases[] = {
      {-1, {298227348, 715119168, 33021107, 874393600, 534194424}, 777229147, 508012331},
      {-12345, {860606660, 925464728, 418061483, 289637592, 142246568}, 206610963, 152669763},
      {-161803398, {613610054, 771029073, 127708320, 332307521, 293628346}, 772728080, 966323972},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.seed);
    long seed = c.seed;
    std::vector<long> draws;
    for (int i = 0; i < 200; ++i) {
      const double u = ran3(&seed);
      // The first call consumes the negative seed and leaves 1 behind; the other 199 calls
      // therefore continue the stream instead of restarting it.
      EXPECT_EQ(seed, 1);
      // Rounding recovers the integer draw: 298227348 * 1e-9 is not exact in binary, and plain
      // truncation after scaling back could land one lower.
      draws.push_back(std::lround(u * 1e9));
    }
    for (int i = 0; i < 5; ++i) EXPECT_EQ(draws[i], c.first5[i]);
    EXPECT_EQ(draws[55], c.draw56);
    EXPECT_EQ(draws[199], c.draw200);
  }
}

TEST(Ran3, PositiveSeedContinuesTheStream) {
  long a = -77;
  ran3(&a);
  const double second = ran3(&a);
  // Restarting from -77 and dropping one draw puts the stream where the second call with a found
  // it, so the next draw must equal second exactly, whichever positive variable is passed.
  long b = -77;
  ran3(&b);
  long positive = 12345;  // a positive seed does not reseed a seeded stream
  EXPECT_EQ(ran3(&positive), second);
  EXPECT_EQ(positive, 12345);
}

TEST(Ran3, SeedsOutsideTheUsualRangeStayInUnitInterval) {
  for (long s : {-161803399L, -200000000L, -1161803398L, -1300000000L, LONG_MIN}) {
    SCOPED_TRACE(s);
    long seed = s;
    for (int i = 0; i < 5000; ++i) {
      const double u = ran3(&seed);
      ASSERT_GE(u, 0.0);
      ASSERT_LT(u, 1.0);
    }
  }
}

TEST(Ran3, DeviatesAreUniform) {
  long seed = -4242;
  const int n = 100000;
  int bins[10] = {};
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const double u = ran3(&seed);
    sum += u;
    // A deviate of exactly 1.0 would index bins[10], past the end, so this step relies on the
    // half-open interval [0, 1).
    ++bins[static_cast<int>(u * 10)];
  }
  EXPECT_NEAR(sum / n, 0.5, 5 * std::sqrt(1.0 / 12 / n));
  double chi2 = 0.0;
  // Each of the ten bins expects 10000 draws; a bin holding 10100 adds 100 * 100 / 10000 = 1 to
  // the sum. The fixed total leaves nine degrees of freedom.
  for (int b : bins) chi2 += (b - n / 10.0) * (b - n / 10.0) / (n / 10.0);
  EXPECT_LT(chi2, 27.88);  // chi-square 9 df, 0.999 quantile
}

TEST(Ran3Index, ClampsTheFloatRoundedOne) {
  struct Case {
    double u;
    int n;
    int expected;
  };
  const Case cases[] = {
      {0.0, 5, 0},          {0.5, 5, 2},   {0.999999999, 5, 4},  // float(0.999999999) == 1.0f
      {0.999999999, 1, 0},  {0.2, 10, 2},  {0.999999999, 1000000, 999999},
      {0.7, 0, 0},          {0.7, -3, 0},
  };
  // This is the premise of the table: as a float this deviate becomes 1, so times 5 it would give
  // index 5. The clamp brings it back to 4, or to 0 for n = 1; n of zero or below also gives 0.
  ASSERT_EQ(static_cast<float>(0.999999999), 1.0f);
  for (const Case& c : cases) EXPECT_EQ(index_from_deviate(c.u, c.n), c.expected) << c.u << " " << c.n;
  long seed = -9;
  for (int i = 0; i < 10000; ++i) {
    const int k = ran3_index(7, &seed);
    ASSERT_GE(k, 0);
    ASSERT_LT(k, 7);
  }
}

TEST_F(NumericsLog, InitializeWithNegativeSeedIsDeterministic) {
  initialize_ran3(-1);
  long seed = 1;
  std::vector<double> a;
  for (int i = 0; i < 20; ++i) a.push_back(ran3(&seed));
  initialize_ran3(-1);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(ran3(&seed), a[i]);
  // initialize_ran3(-1) discards the first draw of the reference stream.
  EXPECT_EQ(std::lround(a[0] * 1e9), 715119168);
  initialize_ran3(-161803398);
  EXPECT_EQ(std::lround(ran3(&seed) * 1e9), 771029073);
  EXPECT_EQ(log(), "");
}

TEST_F(NumericsLog, SeedBelowTheRangeWarnsAndSeedsFromTheClock) {
  initialize_ran3(-161803399);
  EXPECT_EQ(log(),
            "   1 <WARNING # 1> from function \"initialize_ran3(const int seed) \" : given seed is too large, "
            "initializing ran3 with random seed \n");
  long seed = 1;
  const double u = ran3(&seed);
  EXPECT_GE(u, 0.0);
  EXPECT_LT(u, 1.0);
  initialize_ran3(0);
  initialize_ran3(1);
  const std::string text = log();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);  // 0 and 1 seed silently
}

TEST_F(NumericsLog, ClockSeedsWithinOneSecondRepeatTheStream) {
  // The clock seed is the calendar second through the 15-bit generator: within one second two
  // seedings give the same stream, and that stream is one of a negative seed in -32767 .. 0.
  long seed = 1;
  std::vector<double> a, b;
  // The second may tick over between the two seedings and give unlike streams. An attempt counts
  // when the clock reads the same before and after both; otherwise it is repeated, up to five
  // times in all, with a and b cleared first.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const auto t0 = std::time(nullptr);
    initialize_ran3(1);
    a.clear();
    for (int i = 0; i < 10; ++i) a.push_back(ran3(&seed));
    initialize_ran3(1);
    b.clear();
    for (int i = 0; i < 10; ++i) b.push_back(ran3(&seed));
    if (std::time(nullptr) == t0) break;
  }
  EXPECT_EQ(a, b);
  for (double u : a) {
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
  }
}

TEST(Gammln, MatchesScipyGammaln) {
  // scipy.special.gammaln
  const std::pair<double, double> cases[] = {
      {0.1, 2.252712651734206},    {0.5, 0.57236494292469997}, {1, 0},
      {1.5, -0.12078223763524526}, {2, 0},                     {3.7, 1.4280723266653881},
      {10, 12.801827480081469},    {25.5, 56.389167643719937}, {100, 359.1342053695754},
      {171.3, 708.11494703899712}, {1000, 5905.2204232091808},
  };
  for (const auto& [x, expected] : cases) EXPECT_NEAR(gammln(x), expected, 1e-9 + 1e-12 * std::fabs(expected)) << x;
}

TEST_F(NumericsLog, FactlnAgreesWithLgammaAndRefusesNegatives) {
  EXPECT_EQ(factln(0), 0.0);
  EXPECT_EQ(factln(1), 0.0);
  for (int n : {2, 3, 10, 50, 100, 101, 500, 5000}) {
    EXPECT_NEAR(factln(n), std::lgamma(n + 1.0), 1e-9 * (1 + std::lgamma(n + 1.0))) << n;
    EXPECT_EQ(factln(n), factln(n)) << n;  // cached and uncached paths are stable
  }
  EXPECT_EQ(log(), "");
  EXPECT_EQ(factln(-1), 0.0);
  EXPECT_EQ(log(), "   1 <ERROR # 1> from function \"factln(int n) negative factorial: setting it to zero\" : "
                   "numerical error\n");
}

TEST(ProbOfChiSq, MatchesScipyChi2Sf) {
  // scipy.stats.chi2.sf(x, df)
  struct Case {
    float df, x;
    double expected;
  };
  const Case cases[] = {
      {1, 3.841f, 0.0500136838}, {1, 0.5f, 0.479500122},    {2, 1, 0.60653066},
      {2, 10, 0.006737947},      {3, 7.815f, 0.049993903},  {5, 0.2f, 0.999113861},
      {10, 18.307f, 0.0500005891}, {10, 2, 0.996340153},    {20, 40, 0.00499541231},
      {50, 60, 0.157242027},     {1, 20, 7.74421643e-06},   {4, 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(Prob_of_chi_sq(c.df, c.x), c.expected, 2e-6 + 2e-5 * c.expected) << c.df << " " << c.x;
}

TEST_F(NumericsLog, ProbOfChiSqBadArguments) {
  // Degrees of freedom of zero or below return -1 without a report, while a negative x returns -1
  // with one; the log check in between tells the two apart.
  EXPECT_EQ(Prob_of_chi_sq(0, 5), -1.0f);
  EXPECT_EQ(Prob_of_chi_sq(-2, 5), -1.0f);
  EXPECT_EQ(log(), "");
  EXPECT_EQ(Prob_of_chi_sq(2, -1), -1.0f);
  EXPECT_EQ(log(), "   1 <ERROR # 1> from function \"Prob_of_chi_sq()  invalid arguments\" : numerical error\n");
}

TEST_F(NumericsLog, IncompleteGammaReportsItsLimits) {
  float r = 1, gln = 0;
  gser(&r, 2.0f, -1.0f, &gln);
  EXPECT_EQ(r, 0.0f);
  EXPECT_NEAR(gln, 0.0, 1e-6);
  gser(&r, 2.0f, 0.0f, &gln);
  EXPECT_EQ(r, 0.0f);
  gser(&r, 3.0f, 1.5f, &gln);
  EXPECT_NEAR(r, 0.19115316, 1e-6);  // scipy.special.gammainc(3, 1.5)
  EXPECT_NEAR(gln, std::log(2.0), 1e-6);
  gcf(&r, 3.0f, 6.0f, &gln);
  EXPECT_NEAR(r, 0.0619688, 1e-6);  // scipy.special.gammaincc(3, 6)
  EXPECT_EQ(log(), "   1 <ERROR # 1> from function \"gser() x less than 0\" : numerical error\n");
  // These shapes need more terms than the iteration limit allows, so both routines report it. The
  // log accumulates over the test, so the expected text repeats the first report.
  gser(&r, 5000.0f, 4990.0f, &gln);
  gcf(&r, 10000.0f, 10002.0f, &gln);
  EXPECT_EQ(log(), "   1 <ERROR # 1> from function \"gser() x less than 0\" : numerical error\n"
                   "   2 <ERROR # 2> from function \"gser() a too large, ITMAX too small \" : numerical error\n"
                   "   3 <ERROR # 3> from function \"gcf() a too large, ITMAX too small in gcf\" : numerical error\n");
}

struct Moments {
  double mean, var;
};
// Calls draw exactly n times and divides the squared deviations by n - 1, so n must be at least 2.
// Draws 1, 2, 3 give s = 6, s2 = 14, mean 2 and variance (14 - 12) / 2 = 1.
template <class Draw>
Moments moments(int n, Draw draw) {
  double s = 0, s2 = 0;
  for (int i = 0; i < n; ++i) {
    const double x = draw();
    s += x;
    s2 += x * x;
  }
  const double mean = s / n;
  return {mean, (s2 - n * mean * mean) / (n - 1)};
}

TEST(GammaDev, MeanAndVarianceEqualTheShape) {
  initialize_ran3(-31);
  const int n = 40000;
  for (double a : {0.3, 0.5, 1.0, 2.5, 3.0, 5.0, 6.0, 7.3, 20.0}) {
    const Moments m = moments(n, [a] { return gamma_dev(a); });
    // Gamma(a, 1): mean a, variance a; var of the sample variance is (2a^2 + 6a) / n.
    EXPECT_NEAR(m.mean, a, 5 * std::sqrt(a / n)) << a;
    EXPECT_NEAR(m.var, a, 5 * std::sqrt((2 * a * a + 6 * a) / n)) << a;
  }
  for (int k : {1, 4, 6, 12}) {
    const Moments m = moments(n, [k] { return igamma_dev(k); });
    EXPECT_NEAR(m.mean, k, 5 * std::sqrt(double(k) / n)) << k;
  }
}

TEST(GammaDev, EdgeShapes) {
  EXPECT_EQ(gamma_dev(0.0), 0.0);
  EXPECT_EQ(gamma_dev(-2.0), 0.0);
  EXPECT_EQ(igamma_dev(0), 0.0);
  EXPECT_EQ(igamma_dev(-4), 0.0);
  initialize_ran3(-5);
  const double g = gamma_dev(3.0);
  initialize_ran3(-5);
  EXPECT_EQ(g, igamma_dev(3));
  initialize_ran3(-5);
  long seed = 1;
  const double u1 = ran3(&seed), u2 = ran3(&seed), u3 = ran3(&seed);
  EXPECT_NEAR(g, -std::log(u1 * u2 * u3), 1e-12);
}

TEST(Poidev, MomentsAndZeroFrequencyOnBothMethods) {
  const int n = 40000;
  long seed = -17;
  ran3(&seed);
  for (float mean : {0.5f, 3.0f, 11.99f, 12.0f, 30.0f, 200.0f}) {
    int zeros = 0;
    const Moments m = moments(n, [&] {
      const float x = poidev(mean, &seed);
      EXPECT_EQ(x, std::floor(x));
      EXPECT_GE(x, 0.0f);
      if (x == 0.0f) ++zeros;
      return x;
    });
    EXPECT_NEAR(m.mean, mean, 5 * std::sqrt(mean / n)) << mean;
    EXPECT_NEAR(m.var, mean, 5 * std::sqrt((mean + 2.0 * mean * mean) / n)) << mean;
    const double p0 = std::exp(-double(mean));
    // With mean 12 the expected share is about 6.1e-6, a quarter of a draw in 40000, and the bound
    // admits at most two zeros.
    EXPECT_NEAR(zeros / double(n), p0, 5 * std::sqrt(p0 * (1 - p0) / n) + 1e-9) << mean;
  }
  EXPECT_EQ(poidev(0.0f, &seed), 0.0f);
  EXPECT_EQ(poidev(-3.0f, &seed), 0.0f);
}

float square_minus_two(float x) { return x * x - 2.0f; }

TEST_F(NumericsLog, ZbrentFindsABracketedRoot) {
  EXPECT_NEAR(zbrent(square_minus_two, 0.0f, 2.0f, 1e-6f), std::sqrt(2.0f), 1e-5);
  EXPECT_NEAR(zbrent(square_minus_two, -3.0f, 0.0f, 1e-6f), -std::sqrt(2.0f), 1e-5);
  EXPECT_EQ(log(), "");
  // On 2 to 3 the function goes from 2 to 7 without changing sign, so no root is bracketed: the
  // result is 0 with a report.
  EXPECT_EQ(zbrent(square_minus_two, 2.0f, 3.0f, 1e-6f), 0.0f);
  EXPECT_EQ(log(), "   1 <ERROR # 1> from function \"zbrent() root must be bracketed in zbrent\" : numerical error\n");
}

TEST(Factorial, SumsLogsUpToTheRoundedDownArgument) {
  const std::pair<float, double> cases[] = {
      {0.0f, 0.0}, {1.0f, 0.0}, {5.0f, std::log(120.0)}, {4.95f, std::log(120.0)},
      {4.85f, std::log(24.0)}, {-3.0f, 0.0}, {30.0f, std::lgamma(31.0)},
  };
  // 4.95 counts as 5 and 4.85 as 4, so the cut lies between them; a negative argument gives an
  // empty sum of 0.
  for (const auto& [x, expected] : cases) EXPECT_NEAR(factorial(x), expected, 1e-9 * (1 + expected)) << x;
}

TEST(RmInZero, DropsTrailingZerosButTheFirstCharacter) {
  const std::pair<const char*, const char*> cases[] = {
      {"0.500", "0.5"}, {"000", "0"}, {"10", "1"}, {"0", "0"}, {"2.0", "2."}, {"12", "12"},
  };
  // The decimal point plays no part: 10 loses its zero just as 0.500 does, and 2.0 keeps the bare
  // point. The text is shortened in place, hence the copy into a writable buffer.
  for (const auto& [in, out] : cases) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s", in);
    EXPECT_EQ(rm_in_zero(buf), 1);
    EXPECT_STREQ(buf, out) << in;
  }
  char empty[1] = "";
  EXPECT_EQ(rm_in_zero(empty), 0);
}

}  // namespace

TEST(AnalysisSeed, SeedsOfOneProcessAreDistinctAndInTheStreamsRange) {
  // A repeated seed would make two analyses draw the same stream. For a value already held, insert
  // returns false in second, which is how a repeat is caught.
  std::set<long> seen;
  for (int i = 0; i < 10000; ++i) {
    const long s = analysis_seed();
    EXPECT_LE(s, -1);
    EXPECT_GE(s, -161803398);
    EXPECT_TRUE(seen.insert(s).second) << "seed " << s << " handed out twice";
  }
}

TEST(AnalysisSeed, TheTestHookFixesTheSeeds) {
  set_analysis_seed_source([] { return -12345L; });
  EXPECT_EQ(analysis_seed(), -12345);
  EXPECT_EQ(analysis_seed(), -12345);
  // Clearing the hook brings back distinct seeds; left in place, it would fix the seeds of tests
  // that run later in the process.
  set_analysis_seed_source(nullptr);
  EXPECT_NE(analysis_seed(), analysis_seed());
}
