#pragma once
// Paired rounds for the figures that compare two things on a shared, noisy
// machine: every round runs both sides once, in alternating order (A B,
// B A, A B ...), each as one Google Benchmark run with manual time; the
// figure is the median of the rounds' ratios, never a mean of a few
// iterations. A side's function does its own setup untimed and returns the
// seconds of its timed part.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace holo::bench {

using TRoundFunction = std::function<double(benchmark::State&)>;

// The entry of a round whose side reported an error (SkipWithError).
constexpr double Failed = -1;

// Seconds per side, one entry per round.
inline std::map<std::string, std::vector<double>>& RoundSeconds() {
  static std::map<std::string, std::vector<double>> seconds;
  return seconds;
}

// The seconds Step takes, on the steady clock.
template <typename F>
double Seconds(F&& Step) {
  const auto start = std::chrono::steady_clock::now();
  Step();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Registers Rounds pairs of A and B, alternating which runs first.
inline void RegisterPairs(const std::string& A, TRoundFunction RunA, const std::string& B, TRoundFunction RunB,
                          int Rounds = 7) {
  for (int round = 0; round < Rounds; ++round) {
    auto reg = [&](const std::string& side, const TRoundFunction& run) {
      benchmark::RegisterBenchmark((side + "/round" + std::to_string(round)).c_str(),
                                   [side, run](benchmark::State& st) {
                                     for (auto _ : st) {
                                       const double s = run(st);
                                       st.SetIterationTime(s);
                                       // a round whose workload failed keeps its place
                                       // in the pairing but counts in no ratio
                                       RoundSeconds()[side].push_back(st.error_occurred() ? Failed : s);
                                     }
                                   })
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    };
    if (round % 2 == 0) {
      reg(A, RunA);
      reg(B, RunB);
    } else {
      reg(B, RunB);
      reg(A, RunA);
    }
  }
}

// The median over the rounds of A's seconds over B's, leaving out the rounds
// in which either side failed; 0 when no round ran or every round failed.
inline double MedianRatio(const std::string& A, const std::string& B) {
  const auto& x = RoundSeconds()[A];
  const auto& y = RoundSeconds()[B];
  std::vector<double> ratios;
  for (std::size_t i = 0; i < x.size() && i < y.size(); ++i)
    if (x[i] >= 0 && y[i] > 0) ratios.push_back(x[i] / y[i]);
  if (ratios.empty()) return 0;
  std::sort(ratios.begin(), ratios.end());
  return ratios[ratios.size() / 2];
}

}  // namespace holo::bench
