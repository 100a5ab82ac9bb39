// Measuring one of our operations against its raw baseline in the same run,
// for the message base benchmarks: the ratio "x_raw" is ours / raw, with
// "ours_ms" and "raw_ms" beside it.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

using BenchClock = std::chrono::steady_clock;

inline double SecondsSince(BenchClock::time_point t) {
  return std::chrono::duration<double>(BenchClock::now() - t).count();
}

// Best of a few timed runs, so that a ratio is not flattered by one slow raw run.
template <typename F>
double BestOf(F timedRun, int runs = 5) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) best = std::min(best, timedRun());
  return best;
}

inline void ReportOursVsRaw(benchmark::State& state, double ours, double raw) {
  state.counters["x_raw"] = ours / raw;
  state.counters["raw_ms"] = raw * 1000;
  state.counters["ours_ms"] = ours * 1000;
}

// Each iteration times ours() and raw() in turn, `runs` times each, every
// run after its own prepare() (untimed: a fresh copy of the base, say; for
// ours also setup(), untimed: opening the area, say), and keeps the best of
// each: taking turns, a machine whose load changes during the run slows both
// alike, and the best runs are the least disturbed.
template <typename Prepare, typename Setup, typename Ours, typename Raw>
void OursThenRaw(benchmark::State& state, Prepare prepare, Setup setup, Ours ours, Raw raw, int runs = 3) {
  double oursTotal = 0, rawTotal = 0;
  long n = 0;
  auto timed = [&](auto& f, bool isOurs) {
    prepare();
    if (isOurs) setup();
    auto t = BenchClock::now();
    f();
    return SecondsSince(t);
  };
  for (auto _ : state) {
    double bestOurs = 1e9, bestRaw = 1e9;
    for (int i = 0; i < runs; ++i) {
      bestOurs = std::min(bestOurs, timed(ours, true));
      bestRaw = std::min(bestRaw, timed(raw, false));
    }
    oursTotal += bestOurs;
    rawTotal += bestRaw;
    ++n;
  }
  ReportOursVsRaw(state, oursTotal / (double)n, rawTotal / (double)n);
}

template <typename Prepare, typename Ours, typename Raw>
void OursThenRaw(benchmark::State& state, Prepare prepare, Ours ours, Raw raw, int runs = 3) {
  OursThenRaw(state, prepare, [] {}, ours, raw, runs);
}

// Every iteration times ours(); the raw baseline, the best of rawRuns timed
// runs of raw(), is measured once after them.
template <typename Ours, typename Raw>
void OursAgainstBestRaw(benchmark::State& state, Ours ours, Raw raw, int rawRuns = 5) {
  double oursTotal = 0;
  long n = 0;
  for (auto _ : state) {
    auto t = BenchClock::now();
    ours(n);
    oursTotal += SecondsSince(t);
    ++n;
  }
  ReportOursVsRaw(state, oursTotal / (double)n, BestOf(
                                                    [&] {
                                                      auto r = BenchClock::now();
                                                      raw();
                                                      return SecondsSince(r);
                                                    },
                                                    rawRuns));
}
