#pragma once
// The two Markov-chain frames of the exact tests (Hardy-Weinberg and linkage disequilibrium):
// a step returns the probability ratio of the new table to the old one (1.0 for a rejected
// move), the chain sums the logarithms of the ratios and counts the steps whose table is at most
// as probable as the observed one. P is the share of counted steps, its standard error comes
// from the spread of the proportions of contiguous batches, so that an autocorrelated chain
// shows its autocorrelation in the spread.
#include <cmath>
#include <iomanip>
#include <limits>
#include <ostream>
#include <vector>

#include "engine/core/settings.h"
#include "platform/format.h"

// A step whose log-ratio sum lies at or below this counts as a return to a table at most as
// probable as the observed one; it absorbs the rounding residual of a return to the observed table.
inline constexpr long double kChainTieTolerance = 1e-6L;

struct ChainOutcome {
  float p = std::numeric_limits<float>::quiet_NaN();   // NaN: not computed
  float se = std::numeric_limits<float>::quiet_NaN();  // NaN: not computed (fewer than two batches)
  long steps = 0;
  bool computed() const { return !std::isnan(p); }
};

// A chain's P value or standard error in width w (0: none), or the "not computed" text.
inline void write_chain_value(std::ostream& out, float v, bool computed, int w = 0) {
  if (computed) {
    if (w > 0) out << std::setw(w);
    out << v;
  } else {
    // The text is wider than the columns: keep a blank before it.
    if (w > 0) out << " " << std::setw(w - 1);
    out << fmt::kNotComputed;
  }
}

// sqrt(sum (p_b - P)^2 / (k (k - 1))) over the first k proportions; 0 when k < 2.
inline float batch_standard_error(const std::vector<float>& proportions, long k, float P) {
  if (k < 2) return 0.0f;
  double sum = 0.0;
  for (long b = 0; b < k; ++b) {
    const double d = proportions[static_cast<std::size_t>(b)] - P;
    sum += d * d;
  }
  return static_cast<float>(std::sqrt(sum / (static_cast<double>(k) * static_cast<double>(k - 1))));
}

// The standard error of P over the first k batch proportions; not computed (NaN) when k < 2,
// since one batch says nothing about the spread.
inline float chain_standard_error(const std::vector<float>& proportions, long k, float P) {
  return k < 2 ? std::numeric_limits<float>::quiet_NaN() : batch_standard_error(proportions, k, P);
}

// One continuous chain of k = floor(sqrt(chain)) contiguous batches of chain / k + 1 steps
// after `dememorisation` uncounted steps; progress and the stop request every k steps. A chain
// of fewer than one step, or a stop, is not computed.
template <class Step>
ChainOutcome run_short_chain(long chain, long dememorisation, settings& s, Step&& step) {
  ChainOutcome r;
  if (chain < 1) return r;
  const long k = static_cast<long>(std::sqrt(static_cast<double>(chain)));
  const long batch = chain / k + 1;
  const long total = k * batch;
  std::vector<long> batch_hits(static_cast<std::size_t>(k), 0);
  long double S = 0.0L;
  for (long d = 0; d < dememorisation; ++d) S += std::log(static_cast<long double>(step()));
  long hits = 0;
  for (long t = 0; t < total; ++t) {
    S += std::log(static_cast<long double>(step()));
    if (S <= kChainTieTolerance) {
      ++hits;
      ++batch_hits[static_cast<std::size_t>(t / batch)];
    }
    if ((t + 1) % k == 0) {
      s.WorkDone += static_cast<float>(k * 0.001);
      s.print_message();
      if (s.StopRequested) return r;
    }
  }
  const float P = static_cast<float>(static_cast<double>(hits) / static_cast<double>(total));
  std::vector<float> proportions(static_cast<std::size_t>(k));
  for (long b = 0; b < k; ++b)
    proportions[static_cast<std::size_t>(b)] =
        static_cast<float>(static_cast<double>(batch_hits[static_cast<std::size_t>(b)]) / static_cast<double>(batch));
  r.p = P;
  r.se = chain_standard_error(proportions, k, P);
  r.steps = total;
  return r;
}

// What the long chain starts from.
enum class ChainStart { Ready, Degenerate, Failed };

// Batches a long chain runs before the standard error may end it: fewer batches estimate
// their own spread too poorly to be trusted with the decision.
inline constexpr long kLongChainMinBatches = 10;

// One chain from the observed table (`start`), dememorised once, then up to `batches`
// contiguous batches of `length` counted steps; from batch kLongChainMinBatches on, it ends
// once the standard error over the batches so far falls below `precision`. A degenerate table
// gives P 1 with 0 steps; a failed one, a chain without batches or a stop is not computed.
template <class Start, class Step>
ChainOutcome run_long_chain(long batches, long length, long dememorisation, float precision, settings& s,
                            Start&& start, Step&& step) {
  ChainOutcome r;
  if (batches < 1 || length < 1 || s.StopRequested) return r;
  const ChainStart begun = start();
  if (begun != ChainStart::Ready) {
    if (begun == ChainStart::Degenerate) {
      r.p = 1.0f;
      r.se = 0.0f;
      r.steps = 0;
    }
    return r;
  }
  std::vector<float> proportions(static_cast<std::size_t>(batches), 0.0f);
  long double S = 0.0L;
  for (long d = 0; d < dememorisation; ++d) S += std::log(static_cast<long double>(step()));
  float P = 0.0f;
  float se = std::numeric_limits<float>::quiet_NaN();
  long hits = 0;
  long steps = 0;
  for (long b = 0; b < batches; ++b) {
    long batch_hits = 0;
    for (long t = 0; t < length; ++t) {
      S += std::log(static_cast<long double>(step()));
      if (S <= kChainTieTolerance) ++batch_hits;
    }
    hits += batch_hits;
    steps += length;
    proportions[static_cast<std::size_t>(b)] =
        static_cast<float>(static_cast<double>(batch_hits) / static_cast<double>(length));
    P = static_cast<float>(static_cast<double>(hits) / static_cast<double>(steps));
    se = chain_standard_error(proportions, b + 1, P);
    s.WorkDone += static_cast<float>(length * 0.001);
    s.print_message();
    if (s.StopRequested) return r;
    if (b + 1 >= kLongChainMinBatches && se > 0.0f && se < precision) break;
  }
  r.p = P;
  r.se = se;
  r.steps = steps;
  return r;
}
