// The table of B numbers against exact big-integer values, its rebuilds and refusals, the Ewens
// probabilities and theta from the number of alleles.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/errors.h"
#include "engine/within/popul_standard.h"
#include "engine/within/stirling.h"
#include "tests/within/within_test_util.h"

namespace {

using withintest::read_csv;

class Stirling : public ::testing::Test {
protected:
  testsupport::TempDir dir;
  void SetUp() override {
    E.reset_for_tests();
    E.init_log_file("Zorvan.log");
    PopGenetics::_B_num_exist = 0;
    PopGenetics::BMat.re_allocate_matrix(0, 0);
  }
  void TearDown() override {
    PopGenetics::_B_num_exist = 0;
    PopGenetics::BMat.re_allocate_matrix(0, 0);
    E.reset_for_tests();
  }
};

TEST_F(Stirling, LogTableMatchesExactValuesUpTo2000Rows500Columns) {
  BnumMat B;
  ASSERT_EQ(B.re_allocate_matrix(2000, 500), 1);
  const auto rows = read_csv("within/stirling_ln_b.csv");
  ASSERT_GT(rows.size(), 100u);
  for (const auto& r : rows) {
    const int row = std::stoi(r.at("r")), k = std::stoi(r.at("k"));
    ASSERT_TRUE(B.holds(row, k)) << row << "," << k;
    EXPECT_NEAR(B.ln_b(row, k), std::stod(r.at("ln_b")), 1e-11) << "B(" << row << "," << k << ")";
  }
  EXPECT_FALSE(B.holds(2000, 501));
  EXPECT_FALSE(B.holds(3, 4));
  EXPECT_FALSE(B.holds(2001, 1));
}

TEST_F(Stirling, DriverTableRebuildsAndRefusals) {
  PopulStandard p;
  ASSERT_EQ(p.get_B_num_mat(), 1);
  const BnumMat& B = PopGenetics::BMat;
  EXPECT_EQ(B.n, 200);
  EXPECT_EQ(B.kmax, 80);
  EXPECT_NEAR(std::exp(B.ln_b(3, 2)), 1.0, 1e-15);
  EXPECT_NEAR(std::exp(B.ln_b(4, 2)), 11.0 / 12.0, 1e-15);
  EXPECT_NEAR(std::exp(B.ln_b(200, 1)), 0.005, 1e-15);

  // A request beyond the limits is refused and the table stays readable as it was.
  EXPECT_EQ(PopGenetics::BMat.re_allocate_matrix(2001, 10), 0);
  EXPECT_EQ(PopGenetics::BMat.re_allocate_matrix(100, 501), 0);
  EXPECT_EQ(B.n, 200);
  EXPECT_EQ(B.kmax, 80);
  EXPECT_NEAR(std::exp(B.ln_b(200, 1)), 0.005, 1e-15);

  // theta(k) that needs more than 500 columns: no interval, and the flag is cleared so that the
  // next block builds the table again.
  p.theta_k(1500, 495, 0.05f);
  EXPECT_GT(p.ThetaK, 0.0f);
  EXPECT_TRUE(std::isnan(p.ThetaKLow));
  EXPECT_TRUE(std::isnan(p.ThetaKHigh));
  EXPECT_EQ(PopGenetics::_B_num_exist, 0);
  ASSERT_EQ(p.get_B_num_mat(), 1);

  // Giving the memory back keeps the flag: 5 x 5.
  EXPECT_EQ(p.clean_bnum(), 1);
  EXPECT_EQ(B.n, 5);
  EXPECT_EQ(B.kmax, 5);
  EXPECT_EQ(PopGenetics::_B_num_exist, 1);
  E.reset_for_tests();
  EXPECT_EQ(testsupport::read_file("Zorvan.log"), "");
}

TEST_F(Stirling, EwensProbabilitiesMatchExactValues) {
  ASSERT_EQ(PopGenetics::BMat.re_allocate_matrix(1010, 110), 1);
  for (const auto& r : read_csv("within/ewens_ln_p.csv")) {
    const int n = std::stoi(r.at("n")), k = std::stoi(r.at("k"));
    const float theta = std::stof(r.at("theta"));
    const double expected = std::stod(r.at("ln_p"));
    if (k > 110) continue;
    SCOPED_TRACE(r.at("n") + " " + r.at("theta") + " " + r.at("k"));
    // The fixture's theta is rational; the float the callers pass differs by at most half an ulp.
    EXPECT_NEAR(ln_ewens_probability(PopGenetics::BMat, n, k, theta), expected, 1e-6 * (1 + std::fabs(expected)));
    const double p = PopGenetics::proba_exactly_k(k, n, theta);
    EXPECT_NEAR(p, std::exp(expected), 1e-6 * std::exp(expected));
  }
  // Far tails stay finite in logs where their probabilities underflow; the sum of two terms.
  BnumMat wide;
  ASSERT_EQ(wide.re_allocate_matrix(1000, 500), 1);
  const double tail = ln_ewens_sum(wide, 1000, 400, 500, 0.25);
  EXPECT_TRUE(std::isfinite(tail));
  EXPECT_LT(tail, -745.0);
  const double a = ln_ewens_probability(wide, 1000, 400, 0.25), b = ln_ewens_probability(wide, 1000, 401, 0.25);
  EXPECT_NEAR(ln_ewens_sum(wide, 1000, 400, 401, 0.25), a + std::log1p(std::exp(b - a)), 1e-9 * std::fabs(a));

  // n = 10, theta = 6.772002: P(K = 6) and P(K >= 6), all of the row sums to 1.
  const float theta = 6.772002f;
  EXPECT_NEAR(PopGenetics::proba_exactly_k(6, 10, theta), 0.26029130, 1e-7);
  EXPECT_NEAR(1.0 - PopGenetics::proba_less_than_k(6, 10, theta), 0.75383052, 1e-7);
  EXPECT_NEAR(PopGenetics::proba_less_than_k(11, 10, theta), 1.0, 1e-9);
  // k = n has the probability of n distinct copies, theta^n / theta^(n rising); beyond n none.
  double rising = 1.0;
  for (int i = 0; i < 10; ++i) rising *= (theta + i) / theta;
  EXPECT_NEAR(PopGenetics::proba_exactly_k(10, 10, theta), 1.0 / rising, 1e-9);
  EXPECT_EQ(PopGenetics::proba_exactly_k(11, 10, theta), 0.0);
  // Theta 0: one allele for sure. No cap on large theta.
  EXPECT_EQ(PopGenetics::proba_exactly_k(1, 10, 0.0f), 1.0);
  EXPECT_EQ(PopGenetics::proba_exactly_k(2, 10, 0.0f), 0.0);
  EXPECT_EQ(PopGenetics::proba_less_than_k(2, 10, 0.0f), 1.0);
  EXPECT_GT(PopGenetics::proba_exactly_k(10, 10, 5000.0f), 0.99);
  // A column the table lacks is not read.
  EXPECT_TRUE(std::isnan(PopGenetics::proba_exactly_k(200, 1000, 1.0f)));
}

TEST_F(Stirling, ThetaFromTheNumberOfAlleles) {
  PopulStandard p;
  struct Case {
    int n, k;
    double theta, low, high;  // NaN: not computed
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {10, 6, 5.407510, 1.779782, 16.627717},
      {10, 1, 0.0, 0.0, 0.0},
      {2000, 20, -1.0, nan, nan},  // theta checked against k_est below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + "/" + std::to_string(c.k));
    p.theta_k(c.n, c.k, 0.05f);
    if (c.theta >= 0)
      EXPECT_NEAR(p.ThetaK, c.theta, 1e-6);
    else
      EXPECT_NEAR(PopGenetics::k_est(p.ThetaK, c.n), c.k, 1e-5);
    if (std::isnan(c.low)) {
      EXPECT_TRUE(std::isnan(p.ThetaKLow));
      EXPECT_TRUE(std::isnan(p.ThetaKHigh));
    } else {
      EXPECT_NEAR(p.ThetaKLow, c.low, 1e-6);
      EXPECT_NEAR(p.ThetaKHigh, c.high, 1e-5);
    }
  }
  EXPECT_EQ(PopGenetics::k_est(0.0f, 10), 1.0);
  EXPECT_NEAR(PopGenetics::k_est(1.0f, 4), 1.0 + 1.0 / 2 + 1.0 / 3 + 1.0 / 4, 1e-12);
}

}  // namespace
