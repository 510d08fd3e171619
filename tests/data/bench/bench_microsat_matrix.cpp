// The project's distance matrix of a generated microsatellite project: 79 populations, 678 loci,
// 2 700 gene copies, each copy its own haplotype (sum of squared size differences). A smaller
// project of the same shape runs first.
// "bench_microsat_matrix --write-project DIR [COPIES [LOCI]]" writes the large project (or one of
// that many gene copies and loci) with a [[Structure]] of four groups into DIR as "proj_AMO.zrp"
// instead, for timing a whole engine run and measuring its memory.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "engine/core/errors.h"
#include "engine/run/project.h"

namespace {

// The copies are the total over all populations, not the number in each.
struct Shape {
  int populations;
  int loci;
  int copies;
};

// The seed is fixed, so repeated runs of one build time the same project for a given shape.
std::string microsat_project(const Shape& shape, bool with_structure) {
  std::mt19937 rng(678);
  std::uniform_int_distribution<int> step(-6, 6);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::ostringstream os;
  os << "[Profile]\n  Title=\"generated microsatellites\"\n  NbSamples=" << shape.populations
     << "\n  GenotypicData=0\n  DataType=MICROSAT\n  MissingData='?'\n\n[Data]\n\n[[Samples]]\n";
  std::vector<int> centre(static_cast<std::size_t>(shape.loci));
  // The centres run from 100 to 178 in steps of 2 and repeat every 40 loci.
  for (int l = 0; l < shape.loci; ++l) centre[static_cast<std::size_t>(l)] = 100 + 2 * (l % 40);
  int id = 0;
  for (int p = 0; p < shape.populations; ++p) {
    // The remainder goes to the first populations, one copy each: 2700 copies in 79 populations
    // give 35 to the first 14 and 34 to the other 65.
    const int n = shape.copies / shape.populations + (p < shape.copies % shape.populations ? 1 : 0);
    os << "  SampleName=\"pop" << p + 1 << "\"\n  SampleSize=" << n << "\n  SampleData={\n";
    for (int c = 0; c < n; ++c) {
      // The number runs on across populations, so no haplotype name is repeated in the project.
      os << "    h" << ++id << "\t1\t";
      for (int l = 0; l < shape.loci; ++l) {
        // About 0.4% of the alleles are missing; otherwise the size is the centre plus an even
        // offset from -12 to 20. The second term shifts each population by 0 to 4 steps:
        // population index 1 at locus 0 gets 3 steps, a size 6 larger.
        if (u(rng) < 0.004)
          os << "? ";
        else
          os << centre[static_cast<std::size_t>(l)] + 2 * (step(rng) + (p * 3 + l) % 5) << ' ';
      }
      os << "\n";
    }
    os << "  }\n";
  }
  if (with_structure) {
    os << "\n[[Structure]]\n  StructureName=\"four groups\"\n  NbGroups=4\n";
    for (int g = 0; g < 4; ++g) {
      os << "  Group={\n";
      // Populations are dealt out in turn: the first group gets pop1, pop5, pop9 and so on. With
      // 79 populations three groups hold 20 and the last 19.
      for (int p = g; p < shape.populations; p += 4) os << "    pop" << p + 1 << "\n";
      os << "  }\n";
    }
  }
  return os.str();
}

void BM_MicrosatProjectMatrix(benchmark::State& state) {
  const Shape shape{static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                    static_cast<int>(state.range(2))};
  const auto dir = std::filesystem::temp_directory_path() / "bench_microsat_matrix_work";
  std::filesystem::create_directories(dir);
  // The project and the log are named by relative paths, so the working directory must change
  // before either is opened.
  std::filesystem::current_path(dir);
  // The temporary stream closes at the end of this statement, so the text is complete on disk
  // before open() reads it.
  std::ofstream("bench.zrp") << microsat_project(shape, false);
  E.init_log_file("Zorvan.log");
  {
    // The inner block destroys the project before the work directory is left and removed.
    Project p;
    settings& s = p.run_settings();
    s.ProjectFileName = "bench.zrp";
    if (p.open() != 1) {
      state.SkipWithError("project not opened");
      return;
    }
    s.TaskNumber = 0x200;
    s.ComputeDistanceMatrixAMOVA = 1;
    s.ComputeConventionalFST = 0;
    s.DistanceMethodAMOVA = 2;
    s.AllowedLevelOfMissingData = 0.05f;
    if (p.make_run_possible() != 1) {
      state.SkipWithError("run not possible");
      return;
    }
    // Opening and preparing the project lie outside this loop, so only the matrix computation is
    // timed.
    for (auto _ : state) {
      if (p.calc_dist_matrix(2, 0.0f) != 1) {
        state.SkipWithError("no matrix");
        break;
      }
      benchmark::DoNotOptimize(p.dist_mat()(1, 0));
    }
  }
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_MicrosatProjectMatrix)
    ->ArgNames({"pops", "loci", "copies"})
    ->Args({20, 100, 400})
    ->Args({79, 678, 2700})
    ->Unit(benchmark::kMillisecond);

int write_project(const char* target, int copies, int loci) {
  const std::filesystem::path dir(target);
  std::filesystem::create_directories(dir);
  std::ofstream out(dir / "proj_AMO.zrp");
  out << microsat_project({79, loci, copies}, true);
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // This form is handled before the benchmark library sees the arguments. Without a directory the
  // option falls through, is reported as unrecognized, and the program returns 1.
  if (argc >= 3 && argc <= 5 && std::strcmp(argv[1], "--write-project") == 0)
    return write_project(argv[2], argc > 3 ? std::atoi(argv[3]) : 2700, argc > 4 ? std::atoi(argv[4]) : 678);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
