// Writing the triangle of an n x n distance matrix (the argument) as "DM_Out.mat" holds it, into
// a file: "cell_prints" is the writer as it was (one formatted print per cell, a flushed line
// end per row; kept here as the reference), "blocks" the writers as they are (TriMat::print_data,
// the loop of the DistMat writer). The "stream_cells" and
// "appended" pair does the same for the seven-character cells of "SSDP_matrix.txt".
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>

#include "engine/core/distmat.h"
#include "platform/format.h"
#include "tests/support/bench_workdir.h"

namespace {

DistMat matrix(int n) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(0.0f, 40.0f);
  DistMat m;
  m.set_size(n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) m(i, j) = std::round(u(rng) * 8.0f) / 8.0f;
  return m;
}

void BM_DmOutCellPrints(benchmark::State& state) {
  const benchsupport::WorkDir dir;
  const DistMat m = matrix(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::ofstream os("DM_Out.mat");
    for (int i = 0; i < m.dim; ++i) {
      if (i) os << std::endl;
      for (int j = 0; j <= i; ++j) {
        char cell[64];
        const int len = std::snprintf(cell, sizeof cell, "%10.5f", static_cast<double>(m(i, j)));
        if (j != 0 && len > 0 && cell[0] != ' ') os << ' ';
        os << cell;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * m.dim * (m.dim + 1) / 2);
}

void BM_DmOutBlocks(benchmark::State& state) {
  const benchsupport::WorkDir dir;
  const DistMat m = matrix(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::ofstream os("DM_Out.mat");
    m.print_data(os);
  }
  state.SetItemsProcessed(state.iterations() * m.dim * (m.dim + 1) / 2);
}

void BM_SsdpStreamCells(benchmark::State& state) {
  const DistMat m = matrix(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::ostringstream pairs;
    pairs.setf(std::ios::fixed | std::ios::right);
    pairs.precision(5);
    for (int j = 0; j < m.dim; ++j) {
      for (int q = 0; q <= j; ++q) pairs << std::setw(7) << static_cast<double>(m(q, j)) << " ";
      pairs << "\n";
    }
    benchmark::DoNotOptimize(pairs.str().size());
  }
  state.SetItemsProcessed(state.iterations() * m.dim * (m.dim + 1) / 2);
}

void BM_SsdpAppended(benchmark::State& state) {
  const DistMat m = matrix(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::string pairs;
    for (int j = 0; j < m.dim; ++j) {
      for (int q = 0; q <= j; ++q) {
        fmt::append_fixed(pairs, static_cast<double>(m(q, j)), 7, 5);
        pairs += ' ';
      }
      pairs += '\n';
    }
    benchmark::DoNotOptimize(pairs.size());
  }
  state.SetItemsProcessed(state.iterations() * m.dim * (m.dim + 1) / 2);
}

BENCHMARK(BM_DmOutCellPrints)->ArgName("n")->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DmOutBlocks)->ArgName("n")->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SsdpStreamCells)->ArgName("n")->Arg(1600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SsdpAppended)->ArgName("n")->Arg(1600)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
