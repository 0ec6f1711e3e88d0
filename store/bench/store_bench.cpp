// Opening a project of 100,000 events behind a snapshot, and saving one
// change (one appended line, flushed to the disk): p50 and p99 of each.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "velk/model/document/document.hpp"
#include "velk/store/document/store.hpp"

namespace {

using velk::store::document::Store;
namespace schema = velk::model::schema;

constexpr int kEvents = 100000;

void set_tempo(Store& store, double bpm) {
  auto work = store.local_work();
  schema::Patch p;
  p.set(schema::Kind::Song, schema::Field::Tempo, schema::PatchValue{schema::Val{bpm}});
  std::vector<schema::Op> ops;
  ops.push_back(schema::Op{schema::Op::Patch{schema::Kind::Song, velk::base::Str::from("song"), std::move(p)}});
  velk::model::document::ChangeInput in{
      schema::Author{schema::Author::Human{velk::model::id::UserId{velk::model::json::Text::from("u")}}},
      {}, {}, std::move(ops)};
  auto core = store.document();
  (void)core.doc().apply_prepared(*std::move(in).prepare());
}

// One project folder for the whole run, under the system's temporary folder.
const std::string& project() {
  // Never destroyed, so the clean-up at exit can still read it.
  static const std::string& file = *new std::string([] {
    std::string pattern = (std::filesystem::temp_directory_path() / "velk-store-bench-XXXXXX").native();
    if (!::mkdtemp(pattern.data())) std::abort();
    const std::string path = pattern + "/Big.velk.json";
    auto s = Store::open_fresh(path, 1);
    if (!s || !s->init()) std::abort();
    for (int i = 0; i < kEvents; ++i) {
      set_tempo(*s, 60 + i % 100);
      if (i % 5000 == 4999 && !s->save()) std::abort();
    }
    if (!s->save()) std::abort();
    s->renew_snapshot();
    if (!std::filesystem::exists(s->update_folder() + "/snapshot.json")) std::abort();
    if (!std::move(*s).close()) std::abort();
    std::atexit([] { std::filesystem::remove_all(std::filesystem::path(project()).parent_path()); });
    return path;
  }());
  return file;
}

double percentile(const std::vector<double>& v, double p) {
  std::vector<double> s = v;
  std::sort(s.begin(), s.end());
  return s[std::min(s.size() - 1, static_cast<std::size_t>(p * static_cast<double>(s.size())))];
}

void BM_OpenBehindSnapshot(benchmark::State& state) {
  const std::string& file = project();
  for (auto _ : state) {
    auto s = Store::open_fresh(file, 1);
    if (!s) state.SkipWithError(s.error().message().c_str());
    state.PauseTiming();
    if (s && s->document().doc().opening() == nullptr) state.SkipWithError("not opened from the snapshot");
    s = std::unexpected(velk::store::Error::other("done."));  // stops the completion
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenBehindSnapshot)
    ->Iterations(1)
    ->Repetitions(30)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("p50", [](const std::vector<double>& v) { return percentile(v, 0.50); })
    ->ComputeStatistics("p99", [](const std::vector<double>& v) { return percentile(v, 0.99); })
    ->ReportAggregatesOnly(true);

void BM_SaveOneChange(benchmark::State& state) {
  static std::optional<Store> store;
  if (!store) {
    auto s = Store::open_fresh(project(), 1);
    if (!s) std::abort();
    store.emplace(std::move(*s));
    (void)store->save();
  }
  for (auto _ : state) {
    state.PauseTiming();
    set_tempo(*store, 90);
    state.ResumeTiming();
    if (!store->save()) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_SaveOneChange)
    ->Iterations(1)
    ->Repetitions(500)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("p50", [](const std::vector<double>& v) { return percentile(v, 0.50); })
    ->ComputeStatistics("p99", [](const std::vector<double>& v) { return percentile(v, 0.99); })
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
