// The chain frames of the exact tests: contiguous batches, one start and one dememorisation
// for the long chain, its stop on the precision, and the values that cannot be computed.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/settings.h"
#include "engine/within/markov_chain.h"

namespace {

// Steps that keep the observed table's probability (each a hit) until call `leave`, which
// makes the table e times more probable: no later step is a hit.
struct Steps {
  long leave = 0;
  long calls = 0;
  double operator()() { return ++calls == leave ? std::exp(1.0) : 1.0; }
};

TEST(ShortChain, StandardErrorComesFromContiguousBatches) {
  settings s;
  // 100 steps: 10 batches of 11; 5 dememorisation steps, then 55 hits fill batches 0 to 4.
  Steps step{5 + 55 + 1};
  const ChainOutcome r = run_short_chain(100, 5, s, step);
  EXPECT_EQ(r.steps, 110);
  EXPECT_EQ(step.calls, 5 + 110);
  EXPECT_FLOAT_EQ(r.p, 0.5f);
  // Proportions 1 and 0, five each: sqrt(10 x 0.25 / (10 x 9)). Interleaved batches would
  // each hold five or six hits and show almost no spread.
  EXPECT_FLOAT_EQ(r.se, 1.0f / 6.0f);
}

TEST(ShortChain, WhatCannotBeComputed) {
  settings s;
  Steps step;
  // One batch: P, but no spread to estimate its error from.
  const ChainOutcome one = run_short_chain(3, 0, s, step);
  EXPECT_FLOAT_EQ(one.p, 1.0f);
  EXPECT_EQ(one.steps, 4);
  EXPECT_TRUE(std::isnan(one.se));
  const ChainOutcome none = run_short_chain(0, 0, s, step);
  EXPECT_FALSE(none.computed());
  EXPECT_TRUE(std::isnan(none.se));
  s.StopRequested = 1;
  EXPECT_FALSE(run_short_chain(100, 0, s, step).computed());
}

TEST(LongChain, OneStartOneDememorisationAndTheStopFromTheTenthBatch) {
  struct Case {
    const char* name;
    long batches;
    long leave;       // the call after which no step is a hit (0: every step is a hit)
    ChainStart start;
    long steps;       // counted steps; -1: not computed
    float p;
    bool se_computed;
  };
  const long D = 7, B = 4;
  const Case cases[] = {
      // One hit in the first batch: a small positive standard error ends the chain at ten.
      {"stops_at_ten", 50, D + 2, ChainStart::Ready, 10 * B, 1.0f / 40.0f, true},
      // Fewer than ten batches: all of them run.
      {"fewer_than_ten", 6, D + 2, ChainStart::Ready, 6 * B, 1.0f / 24.0f, true},
      // All batches alike: a spread of 0 tells nothing, the chain runs to its end.
      {"no_spread", 50, 0, ChainStart::Ready, 50 * B, 1.0f, true},
      {"one_batch", 1, D + 2, ChainStart::Ready, B, 0.25f, false},
      {"degenerate", 50, 0, ChainStart::Degenerate, 0, 1.0f, true},
      {"failed", 50, 0, ChainStart::Failed, -1, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings s;
    int starts = 0;
    Steps step{c.leave};
    const ChainOutcome r = run_long_chain(c.batches, B, D, 1.0f, s, [&] {
      ++starts;
      return c.start;
    }, step);
    EXPECT_EQ(starts, 1);
    if (c.steps < 0) {
      EXPECT_FALSE(r.computed());
      continue;
    }
    EXPECT_EQ(r.steps, c.steps);
    EXPECT_EQ(step.calls, c.steps > 0 ? D + c.steps : 0);
    EXPECT_FLOAT_EQ(r.p, c.p);
    EXPECT_EQ(!std::isnan(r.se), c.se_computed);
    if (c.se_computed) {
      EXPECT_LT(r.se, 1.0f);
    }
  }
}

TEST(LongChain, AStopIsNotComputed) {
  settings s;
  s.StopRequested = 1;
  Steps step;
  EXPECT_FALSE(run_long_chain(50, 4, 0, 1.0f, s, [] { return ChainStart::Ready; }, step).computed());
}

}  // namespace
