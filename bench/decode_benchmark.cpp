// GetPicture against the read-and-widen baseline, side by side in one run,
// with the ratio of their times for each picture size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/bench_files.h"
#include "plugin/entry_points.h"
#include "platform/local_memory.h"

namespace ce2bp::bench {

namespace {

std::string g_directory;

void BM_GetPicture(benchmark::State& state, BenchPicture picture) {
  std::string path = picture_path(g_directory, picture);
  for (auto _ : state) {
    LocalMemoryHandle header = nullptr;
    LocalMemoryHandle bits = nullptr;
    if (GetPicture(path.c_str(), 0, 0, &header, &bits, nullptr, 0) != 0) {
      state.SkipWithError("GetPicture failed");
      break;
    }
    platform::local_free(header);
    platform::local_free(bits);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pixel_bytes(picture)));
}

void BM_Baseline(benchmark::State& state, BenchPicture picture) {
  std::string path = picture_path(g_directory, picture);
  for (auto _ : state) {
    if (!baseline_decode(path, pixel_bytes(picture))) {
      state.SkipWithError("baseline failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pixel_bytes(picture)));
}

// Prints the usual table, then each GetPicture time over its baseline's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nGetPicture time / baseline time (native):\n");
    for (const BenchPicture& picture : kPictures) {
      double ours = find("GetPicture/" + std::string(picture.name));
      double base = find("Baseline/" + std::string(picture.name));
      if (ours > 0 && base > 0) std::printf("  %-10s %.2fx\n", picture.name, ours / base);
    }
  }

 private:
  double find(const std::string& prefix) const {
    for (const auto& [name, time] : times_) {
      if (name.rfind(prefix, 0) == 0) return time;
    }
    return 0;
  }
  std::map<std::string, double> times_;
};

}  // namespace

}  // namespace ce2bp::bench

int main(int argc, char** argv) {
  using namespace ce2bp::bench;
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: decode_benchmark [benchmark options] DIRECTORY\n");
    return 2;
  }
  g_directory = argv[1];
  for (const BenchPicture& picture : kPictures) {
    // Interleaved so that both see the same machine state.
    benchmark::RegisterBenchmark((std::string("Baseline/") + picture.name).c_str(), BM_Baseline, picture)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark((std::string("GetPicture/") + picture.name).c_str(), BM_GetPicture, picture)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
