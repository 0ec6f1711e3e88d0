// A long-lived song opened from its snapshot: 100,000 events behind it and
// 10,000 notes in it. Measures opening, single-note changes prepared and
// applied while the older history still loads, writing an update of those
// changes, loading the older history and writing a new snapshot.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "velk/base/assert.hpp"
#include "velk/model/document/document.hpp"
#include "velk/model/snapshot/body.hpp"

namespace velk::model::document {
namespace {

using schema::Field;
using schema::Kind;
using schema::Op;
using schema::Val;

constexpr int kEvents = 100'000;
constexpr int kClips = 100;
constexpr int kNotesPerClip = 100;
constexpr int kChanges = 1'000;

schema::Author author() {
  return schema::Author{schema::Author::Human{id::UserId{json::Text::from("u")}}};
}

Op add(schema::Entity e) {
  return Op{Op::Add{std::make_shared<const schema::Entity>(std::move(e))}};
}

Op velocity(const Str& note, int value) {
  schema::Patch p;
  p.set(Kind::Note, Field::Velocity, schema::PatchValue{Val{static_cast<double>(value)}});
  return Op{Op::Patch{Kind::Note, note, std::move(p)}};
}

void apply(ProjectDocument& d, std::vector<Op> ops) {
  auto prepared = ChangeInput{author(), *d.new_turn(), {}, std::move(ops)}.prepare();
  if (!prepared) panic("the benchmark change was refused: {}", prepared.error());
  auto r = d.apply_prepared(std::move(*prepared));
  if (!r) panic("the benchmark change was refused: {}", r.error().message());
}

struct Song {
  std::string body;
  // Every event of the log, as the store hands older history over.
  std::string history;
  std::vector<Str> notes;
};

// One track, 100 clips of 100 notes (one event per clip), then velocity
// changes of one note each until the log holds 100,000 events.
const Song& song() {
  static const Song s = [] {
    Song out;
    auto d = ProjectDocument::make("bench", 1, 1);
    schema::Track t;
    t.id = id::TrackId(*d->allocate());
    t.type = schema::TrackType{schema::TrackType::Midi{}};
    t.name = json::Text::from("Keys");
    t.order = *d->order_between(nullptr, nullptr);
    const std::string track(t.id.str().view());
    apply(*d, {add(schema::Entity{std::move(t)})});
    for (int c = 0; c < kClips; ++c) {
      schema::MidiClip clip;
      clip.id = id::ClipId(*d->allocate());
      clip.track_id = id::TrackId::make(track);
      clip.placement = schema::Placement{schema::Placement::Arrangement{4.0 * c}};
      clip.name = json::Text::from("Riff");
      clip.length = 4;
      const std::string clip_id(clip.id.str().view());
      std::vector<Op> ops{add(schema::Entity{std::move(clip)})};
      for (int n = 0; n < kNotesPerClip; ++n) {
        schema::Note note;
        note.id = id::NoteId(*d->allocate());
        note.clip_id = id::ClipId::make(clip_id);
        note.pitch = static_cast<std::uint8_t>(36 + n % 48);
        note.start = (n % 16) * 0.25;
        note.length = 0.25;
        out.notes.push_back(note.id.str());
        ops.push_back(add(schema::Entity{std::move(note)}));
      }
      apply(*d, std::move(ops));
    }
    for (int i = static_cast<int>(d->log_size()); i < kEvents; ++i) {
      const std::size_t at = (static_cast<std::size_t>(i) * 7919) % out.notes.size();
      apply(*d, {velocity(out.notes[at], 1 + i % 127)});
    }
    auto value = d->snapshot_value();
    if (!value) panic("no snapshot: {}", value.error().message());
    out.body = snapshot::encode_snapshot(*value);
    out.history = encode_update(d->events_since(0));
    return out;
  }();
  return s;
}

ProjectDocument open(const Song& s, std::uint64_t replica) {
  auto d = ProjectDocument::from_snapshot("bench", s.body, replica, 3);
  if (!d) panic("the snapshot did not open: {}", d.error());
  return std::move(*d);
}

double microseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

void BM_OpenFromSnapshot(benchmark::State& bs) {
  const Song& s = song();
  for (auto _ : bs) {
    auto d = open(s, 2);
    benchmark::DoNotOptimize(d.state().project());
  }
  bs.counters["body_bytes"] = static_cast<double>(s.body.size());
}
BENCHMARK(BM_OpenFromSnapshot)->Unit(benchmark::kMillisecond)->Iterations(5);

// Each iteration applies 1,000 changes to a freshly opened document; every
// change is timed on its own, from its prepare to its applied row. With
// `read`, the project is read after each change as an editor would.
void single_note_changes(benchmark::State& bs, bool read) {
  const Song& s = song();
  std::vector<double> per_change;
  for (auto _ : bs) {
    bs.PauseTiming();
    auto d = open(s, 2);
    bs.ResumeTiming();
    for (int i = 0; i < kChanges; ++i) {
      const Str& note = s.notes[(static_cast<std::size_t>(i) * 104729) % s.notes.size()];
      const auto start = std::chrono::steady_clock::now();
      apply(d, {velocity(note, 1 + (i * 31) % 127)});
      per_change.push_back(microseconds(std::chrono::steady_clock::now() - start));
      if (read) benchmark::DoNotOptimize(d.state().project());
    }
  }
  std::sort(per_change.begin(), per_change.end());
  const auto at = [&](double q) {
    return per_change[static_cast<std::size_t>(q * static_cast<double>(per_change.size() - 1))];
  };
  bs.counters["median_us"] = at(0.5);
  bs.counters["p90_us"] = at(0.9);
  bs.counters["p99_us"] = at(0.99);
  bs.counters["max_us"] = per_change.back();
}

void BM_SingleNoteChanges(benchmark::State& bs) { single_note_changes(bs, true); }
BENCHMARK(BM_SingleNoteChanges)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SingleNoteChangesUnread(benchmark::State& bs) { single_note_changes(bs, false); }
BENCHMARK(BM_SingleNoteChangesUnread)->Unit(benchmark::kMillisecond)->Iterations(3);

// A document that made 1,000 changes writes them as one update, and after
// loading its older history, its new snapshot.
void BM_UpdateHistoryAndSnapshot(benchmark::State& bs) {
  const Song& s = song();
  double update_ms = 0, history_ms = 0, snapshot_ms = 0;
  std::size_t update_bytes = 0, snapshot_bytes = 0;
  for (auto _ : bs) {
    auto d = open(s, 2);
    for (int i = 0; i < kChanges; ++i) {
      const Str& note = s.notes[(static_cast<std::size_t>(i) * 104729) % s.notes.size()];
      apply(d, {velocity(note, 1 + (i * 31) % 127)});
    }
    auto t0 = std::chrono::steady_clock::now();
    const std::string update = encode_update(d.events_since(0));
    auto t1 = std::chrono::steady_clock::now();
    update_ms += microseconds(t1 - t0) / 1000;
    update_bytes = update.size();

    // The older history arrives from the store in one update.
    t0 = std::chrono::steady_clock::now();
    auto older = Update::decode(s.history);
    if (!older) panic("the history did not decode: {}", older.error().message());
    if (!d.merge_update_step(older->entries(), [] { return false; })) panic("history refused");
    d.set_history_complete(true);
    bool agreed = false;
    for (;;) {
      StepResult r = d.complete_step([] { return false; });
      if (auto* ready = std::get_if<StepResult::Ready>(&r.v)) {
        agreed = ready->check.run();
        d.opening()->step = 3;
      }
      if (r.done() || r.needs_history()) break;
    }
    if (!agreed || d.opening()) panic("the older history did not take over");
    t1 = std::chrono::steady_clock::now();
    history_ms += microseconds(t1 - t0) / 1000;

    t0 = std::chrono::steady_clock::now();
    std::string body;
    if (auto v = d.snapshot_value()) body = snapshot::encode_snapshot(*v);
    t1 = std::chrono::steady_clock::now();
    snapshot_ms += microseconds(t1 - t0) / 1000;
    snapshot_bytes = body.size();
  }
  const double n = static_cast<double>(bs.iterations());
  bs.counters["update_ms"] = update_ms / n;
  bs.counters["update_bytes"] = static_cast<double>(update_bytes);
  bs.counters["history_ms"] = history_ms / n;
  bs.counters["snapshot_ms"] = snapshot_ms / n;
  bs.counters["snapshot_bytes"] = static_cast<double>(snapshot_bytes);
}
BENCHMARK(BM_UpdateHistoryAndSnapshot)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace velk::model::document
