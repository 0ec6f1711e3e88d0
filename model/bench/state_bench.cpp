// Folding many small field edits from several replicas into the replicated
// state, then building the project.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "velk/model/decode/event.hpp"
#include "velk/model/document/update.hpp"
#include "velk/model/state.hpp"

namespace velk::model::state {
namespace {

using schema::Entity;
using schema::Event;
using schema::Field;
using schema::Kind;
using schema::Op;
using schema::Val;

constexpr int kEntities = 10'000;
constexpr const char* kReplicas[] = {"aaaaaaaaaaaaaaaa", "bbbbbbbbbbbbbbbb", "cccccccccccccccc"};

Shared<Event> make_event(int replica, std::uint64_t clock, std::vector<Op> ops,
                         std::optional<std::string> parent) {
  auto e = std::make_shared<Event>();
  e->version = decode::kNewestFormat;
  e->project = json::Text::from("p");
  e->id = Str::from(fmt::format("{}:{}", kReplicas[replica], clock));
  e->clock = clock;
  if (parent) e->parents.push_back(Str::from(*parent));
  e->author = schema::Author{schema::Author::Human{id::UserId{json::Text::from("u")}}};
  e->turn_id = Str::from(fmt::format("{}/{}", kReplicas[replica], clock));
  e->body = schema::Body{schema::Body::Edit{std::make_shared<std::vector<Op>>(std::move(ops))}};
  return e;
}

// Tracks added by replica a, then `count` patches of two or three fields each
// spread over the tracks, from three replicas in turn, each event following
// the previous one of any replica.
std::vector<Shared<Event>> events(int count) {
  std::vector<Shared<Event>> out;
  std::vector<Op> adds;
  for (int i = 0; i < kEntities; ++i) {
    schema::Track t;
    t.id = id::TrackId::make(fmt::format("{}.t{}", kReplicas[0], i));
    t.name = json::Text::from("T");
    t.order = Str::from("a1V.0000000000000000000000");
    adds.push_back(Op{Op::Add{std::make_shared<Entity>(Entity{std::move(t)})}});
  }
  out.push_back(make_event(0, 1, std::move(adds), std::nullopt));
  std::string prev(out.back()->id.view());
  for (int i = 0; i < count; ++i) {
    const int replica = i % 3;
    const std::uint64_t clock = 2 + static_cast<std::uint64_t>(i);
    const int target = static_cast<int>((static_cast<std::int64_t>(i) * 7919) % kEntities);
    schema::Patch p;
    p.set(Kind::Track, Field::Gain, schema::PatchValue{Val{0.5 + (i % 10) * 0.01}});
    p.set(Kind::Track, Field::Pan, schema::PatchValue{Val{(i % 7) * 0.1 - 0.3}});
    if (i % 2) p.set(Kind::Track, Field::Muted, schema::PatchValue{Val{i % 4 == 1}});
    std::vector<Op> ops;
    ops.push_back(Op{Op::Patch{Kind::Track, Str::from(fmt::format("{}.t{}", kReplicas[0], target)),
                               std::move(p)}});
    out.push_back(make_event(replica, clock, std::move(ops), prev));
    prev = std::string(out.back()->id.view());
  }
  return out;
}

void BM_FoldFieldSetsAndBuild(benchmark::State& bs) {
  const int count = static_cast<int>(bs.range(0));
  const auto all = events(count);
  for (auto _ : bs) {
    State s(Str::from("p"));
    s.queue(all);
    while (s.has_work()) s.receive_step([] { return false; });
    auto p = s.project();
    benchmark::DoNotOptimize(p);
  }
  bs.counters["events_per_second"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FoldFieldSetsAndBuild)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Each event as a peer receives it: one update body holding its text.
std::vector<std::string> update_bodies(const std::vector<Shared<Event>>& all) {
  std::vector<std::string> out;
  out.reserve(all.size());
  for (const auto& e : all) out.push_back(document::encode_update({Str::from(e->encode())}));
  return out;
}

// The fields the workload leaves on every track: the last patch of a track
// sets its gain and pan, the last odd one its mute.
bool holds_expected_fields(const schema::Project& p, int count) {
  std::vector<int> last(kEntities, -1);
  std::vector<int> last_odd(kEntities, -1);
  for (int i = 0; i < count; ++i) {
    const int target = static_cast<int>((static_cast<std::int64_t>(i) * 7919) % kEntities);
    last[target] = i;
    if (i % 2) last_odd[target] = i;
  }
  int seen = 0;
  for (const auto& t : p.track_list()) {
    const std::string id(t.id.view());
    const auto dot = id.find(".t");
    if (dot == std::string::npos) continue;
    const int n = std::atoi(id.c_str() + dot + 2);
    ++seen;
    const int i = last[n];
    const double gain = i < 0 ? 1 : 0.5 + (i % 10) * 0.01;
    const double pan = i < 0 ? 0 : (i % 7) * 0.1 - 0.3;
    const bool muted = last_odd[n] >= 0 && last_odd[n] % 4 == 1;
    if (t.gain != gain || t.pan != pan || t.muted != muted) return false;
  }
  return seen == kEntities;
}

// The same workload as FoldFieldSetsAndBuild, timed from the encoded update
// bodies a peer would receive: decoding each body, folding and building.
void BM_DecodeFoldFieldSetsAndBuild(benchmark::State& bs) {
  const int count = static_cast<int>(bs.range(0));
  const auto bodies = update_bodies(events(count));
  bool right = true;
  for (auto _ : bs) {
    std::vector<Shared<Event>> received;
    received.reserve(bodies.size());
    for (const auto& body : bodies) {
      auto update = document::Update::decode(body);
      if (!update) {
        bs.SkipWithError("an update body did not decode");
        return;
      }
      for (auto& entry : update->entries_mut()) {
        if (!entry.event.event) {
          bs.SkipWithError("an event was kept by its envelope only");
          return;
        }
        received.push_back(std::make_shared<Event>(std::move(*entry.event.event)));
      }
    }
    State s(Str::from("p"));
    s.queue(received);
    while (s.has_work()) s.receive_step([] { return false; });
    auto p = s.project();
    benchmark::DoNotOptimize(p);
    bs.PauseTiming();
    right = right && holds_expected_fields(p, count);
    bs.ResumeTiming();
  }
  if (!right) bs.SkipWithError("the folded project does not hold the expected fields");
  bs.counters["events_per_second"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}
// The smaller counts are for quicker comparisons and for profiling under an
// instruction counter.
BENCHMARK(BM_DecodeFoldFieldSetsAndBuild)
    ->Arg(1'000'000)
    ->Arg(100'000)
    ->Arg(30'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace velk::model::state
