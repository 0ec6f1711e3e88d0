// Folding many small field edits from several replicas into the replicated
// state, then building the project.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <vector>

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
  e->project = json::Text::from("p");
  e->id = Str::from(fmt::format("{}:{}", kReplicas[replica], clock));
  e->clock = clock;
  if (parent) e->parents.push_back(Str::from(*parent));
  e->author = schema::Author{schema::Author::Human{id::UserId{json::Text::from("u")}}};
  e->turn_id = e->id;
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

}  // namespace
}  // namespace velk::model::state
