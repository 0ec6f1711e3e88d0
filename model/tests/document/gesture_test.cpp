#include <gtest/gtest.h>

#include "document/kit.hpp"

namespace velk::model::document {
namespace {

// A song with one plug-in device whose "cut" starts at 0.2.
struct Song {
  ProjectDocument d = kit::doc(1);
  Str track, device;

  Song() {
    auto t = kit::track(d, *d.order_between(nullptr, nullptr));
    track = Str::from(t.id());
    schema::Device dev;
    device = *d.allocate();
    dev.id = id::DeviceId(device);
    dev.processor = schema::Processor{schema::Processor::Plugin{{}, json::Text::from("uid"), {}}};
    dev.track_id = id::TrackId(track);
    dev.order = *d.order_between(nullptr, nullptr);
    dev.params.insert(json::Text::from("cut"), 0.2);
    kit::apply(d, {kit::add(std::move(t)), kit::add(schema::Entity{std::move(dev)})});
  }

  schema::Op cut(double v) const {
    schema::PatchMap m;
    m.insert(json::Text::from("cut"), schema::Val{v});
    schema::Patch p;
    p.set(schema::Kind::Device, schema::Field::Params, schema::PatchValue{std::move(m)});
    return schema::Op{schema::Op::Patch{schema::Kind::Device, device, std::move(p)}};
  }

  double cut_of(const std::optional<Str>& turn) {
    auto states = d.device_states({device}, turn);
    EXPECT_TRUE(states.has_value());
    if (!states || states->size() != 1) return -1;
    const double* v = (*states)[0].values.get(json::Text::from("cut"));
    return v ? *v : -1;
  }
};

TEST(DocumentDeviceStates, WithATurnTheyReadAsIfItWereRevertedAndTheStateStaysAsItWas) {
  Song s;
  const Str turn = *s.d.new_turn();
  kit::apply(s.d, {s.cut(0.5)}, turn);
  kit::apply(s.d, {s.cut(0.7)}, turn);
  const std::string song = kit::song_text(s.d);
  const auto history = s.d.state().changes();
  EXPECT_EQ(s.cut_of(std::nullopt), 0.7);
  EXPECT_EQ(s.cut_of(turn), 0.2);
  // Nothing of the read stays behind.
  EXPECT_EQ(s.cut_of(std::nullopt), 0.7);
  EXPECT_EQ(kit::song_text(s.d), song);
  const auto again = s.d.state().changes();
  ASSERT_EQ(again.size(), history.size());
  for (std::size_t i = 0; i < again.size(); ++i) {
    EXPECT_EQ(again[i]->to_json().write(), history[i]->to_json().write());
  }
  // A later change and its undo still work as before.
  kit::apply(s.d, {s.cut(0.9)});
  EXPECT_EQ(s.cut_of(std::nullopt), 0.9);
  EXPECT_EQ(s.cut_of(turn), 0.9);
}

TEST(DocumentDeviceStates, TurnRevertedInFullReadsAsWithoutATurn) {
  Song s;
  const Str turn = *s.d.new_turn();
  kit::apply(s.d, {s.cut(0.5)}, turn);
  ASSERT_TRUE(s.d.revert_turn(turn, Actor{kit::human(), {}, {}}).has_value());
  EXPECT_EQ(s.cut_of(std::nullopt), 0.2);
  EXPECT_EQ(s.cut_of(turn), 0.2);
  // A device without an entry gives nothing, in its place.
  auto states = s.d.device_states({Str::from("0000000000000001.zz"), s.device}, turn);
  ASSERT_TRUE(states.has_value());
  ASSERT_EQ(states->size(), 2u);
  EXPECT_TRUE((*states)[0].values.empty());
  EXPECT_EQ((*states)[1].values.size(), 1u);
}

TEST(DocumentDeviceStates, TurnChecksAreReturned) {
  Song s;
  auto bad = s.d.device_states({s.device}, Str::from("nonsense"));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message(), "A turn ID is <replica>/<counter>.");
  const Str empty = *s.d.new_turn();
  auto none = s.d.device_states({s.device}, empty);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(), fmt::format("The turn {} has no changes.", empty));
}

TEST(DocumentGesture, GoesOnOnlyWhileItsTurnAndTargetsAreItsOwn) {
  Song s;
  const Str turn = *s.d.new_turn();
  kit::apply(s.d, {s.cut(0.5)}, turn);
  const std::uint64_t swaps = s.d.swaps();
  const std::uint64_t since = s.d.state().fold_count();
  const std::vector<schema::Target> on_device = {{schema::Kind::Device, s.device}};
  const std::vector<schema::Target> on_track = {{schema::Kind::Track, s.track}};
  EXPECT_TRUE(s.d.permits_gesture(swaps, since, turn, on_device));
  EXPECT_FALSE(s.d.permits_gesture(swaps + 1, since, turn, on_device));
  // The gesture's own turn writes again: it may go on.
  kit::apply(s.d, {s.cut(0.6)}, turn);
  EXPECT_TRUE(s.d.permits_gesture(swaps, since, turn, on_device));
  // Without a turn, any write since the start stops it.
  EXPECT_FALSE(s.d.permits_gesture(swaps, since, std::nullopt, on_device));
  // Another turn writes the device: the gesture stops; the track is untouched.
  kit::apply(s.d, {s.cut(0.1)});
  EXPECT_FALSE(s.d.permits_gesture(swaps, since, turn, on_device));
  EXPECT_TRUE(s.d.permits_gesture(swaps, since, turn, on_track));
  // Its turn reverted in full: the gesture cannot go on.
  while (true) {
    auto r = s.d.revert_turn(turn, Actor{kit::human(), {}, {}});
    ASSERT_TRUE(r.has_value());
    if (!r->has_value()) break;
  }
  EXPECT_FALSE(s.d.permits_gesture(swaps, s.d.state().fold_count(), turn, on_track));
}

}  // namespace
}  // namespace velk::model::document
