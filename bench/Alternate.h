#pragma once
// The two sides of a ratio, measured alternately: round 1 of the bare library call, round 1 of
// the program's own path, round 2 of each, and so on, so that a change of load on the machine
// falls on both sides alike. Each round is a benchmark of its own ("BM_Bare/round:2"); the
// reporter prints, after the console report, the median of each side over its rounds and the
// ratio of the two medians.
//
//     bench::alternate("BM_BareFetch", bareFetch, "BM_Cauta", cauta, 5,
//                      [](benchmark::internal::Benchmark* b) { b->MinTime(0.5); });
//     ...
//     bench::RatioReporter reporter;
//     app.run(&reporter);

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

using Body = std::function<void(benchmark::State&)>;
using Shape = std::function<void(benchmark::internal::Benchmark*)>;

struct RatioPair {
    std::string bare, program;
};

inline std::vector<RatioPair>& ratioPairs() {
    static std::vector<RatioPair> pairs;
    return pairs;
}

// Registers rounds runs of each side, in turn; shape sets each run's unit, time or iterations
// (real time in milliseconds unless shape says otherwise).
inline void alternate(const std::string& bare, Body bareBody, const std::string& program,
                      Body programBody, int rounds, const Shape& shape = {}) {
    ratioPairs().push_back({bare, program});
    for (int r = 1; r <= rounds; ++r) {
        for (const auto& [name, body] : {std::pair{bare, bareBody}, {program, programBody}}) {
            auto* b =
                benchmark::RegisterBenchmark((name + "/round:" + std::to_string(r)).c_str(),
                                             [body](benchmark::State& state) { body(state); });
            b->Unit(benchmark::kMillisecond)->UseRealTime();
            if (shape) shape(b);
        }
    }
}

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            std::string name = r.run_name.function_name;
            const auto at = name.find("/round:");
            if (at != std::string::npos) name.erase(at);
            times_[name].push_back(r.GetAdjustedRealTime());
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const RatioPair& p : ratioPairs()) {
            const double bare = median(p.bare), program = median(p.program);
            if (bare <= 0 || program <= 0) continue;
            std::printf("%s / %s, medians of %zu and %zu alternate rounds: %.3f / %.3f = %.2fx\n",
                        p.program.c_str(), p.bare.c_str(), times_[p.program].size(),
                        times_[p.bare].size(), program, bare, program / bare);
        }
    }

  private:
    double median(const std::string& name) {
        std::vector<double> v = times_[name];
        if (v.empty()) return -1;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    std::map<std::string, std::vector<double>> times_;
};

}  // namespace bench
