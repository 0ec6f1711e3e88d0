#include <gtest/gtest.h>

#include <algorithm>

#include "document/kit.hpp"
#include "velk/model/edit/edit_source.hpp"
#include "velk/model/snapshot/load.hpp"

namespace velk::model::document {
namespace {

bool stop_now() { return true; }

// Whether every history row of the state carries its record.
bool all_described(const state::State& s) {
  return std::all_of(s.history_rows().begin(), s.history_rows().end(),
                     [&](AppliedRow row) { return s.is_described(row); });
}

ProjectDocument opened_from(ProjectDocument& from) {
  auto value = from.snapshot_value();
  EXPECT_TRUE(value.has_value());
  auto d = ProjectDocument::from_snapshot("p", snapshot::encode_snapshot(*value), 2, 5);
  EXPECT_TRUE(d.has_value()) << d.error();
  return std::move(*d);
}

TEST(DocumentEditHost, ProjectIsTheStateSongWithTheHistoryBroughtUpToDate) {
  auto d = kit::doc(1);
  edit::EditSource& host = d;
  kit::apply(d, {kit::tempo(97)});
  kit::apply(d, {kit::rename_master("Bus")});
  ASSERT_FALSE(all_described(d.state()));

  const std::string song = host.project().to_json().write();
  EXPECT_EQ(song, kit::song_text(d));
  EXPECT_NE(song.find("97"), std::string::npos);
  // The history was built by the read: nothing is left for a read step.
  EXPECT_TRUE(all_described(d.state()));
  EXPECT_TRUE(d.state().read_step(stop_now));

  // Later changes are described into the built history by the next read.
  kit::apply(d, {kit::tempo(98)});
  kit::apply(d, {kit::tempo(99)});
  ASSERT_FALSE(all_described(d.state()));
  EXPECT_NE(host.project().to_json().write().find("99"), std::string::npos);
  EXPECT_TRUE(all_described(d.state()));
  EXPECT_TRUE(d.state().read_step(stop_now));
  const auto history = d.state().changes();
  ASSERT_EQ(history.size(), 4u);
  EXPECT_EQ(history[3]->id, "0000000000000001:4");
}

TEST(DocumentEditHost, ProjectWhileHistoryLoadsIsTheSeededSong) {
  auto a = kit::doc(1);
  kit::apply(a, {kit::tempo(97)});
  auto b = opened_from(a);
  ASSERT_NE(b.opening(), nullptr);
  edit::EditSource& host = b;
  EXPECT_EQ(host.project().to_json().write(), kit::song_text(a));
}

TEST(DocumentEditHost, IdsDrawTheOneCounterOfTheDocument) {
  auto d = kit::doc(1);
  edit::EditSource& host = d;
  EXPECT_EQ(*host.new_id_text(), "0000000000000001.1");
  EXPECT_EQ(*d.new_turn(), "0000000000000001/2");
  EXPECT_EQ(*host.new_id_text(), "0000000000000001.3");
  ASSERT_TRUE(host.order_between(nullptr, nullptr).has_value());
  EXPECT_EQ(*host.new_id_text(), "0000000000000001.5");

  // Eleven base-36 digits is the longest counter an id holds.
  DocumentAccess::id_counter(d) = 131621703842267135ull;  // 36^11 - 1
  auto full = host.new_id_text();
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error(), Error::make("The ID counter is full."));
  EXPECT_EQ(d.id_counter(), 131621703842267136ull);
}

TEST(DocumentEditHost, OrderKeysAreIssuedBetweenTheirNeighboursAndWrittenOnce) {
  auto d = kit::doc(1);
  edit::EditSource& host = d;
  const Str low = *host.order_between(nullptr, nullptr);
  const Str high = *host.order_between(&low, nullptr);
  const Str mid = *host.order_between(&low, &high);
  const Str first = *host.order_between(nullptr, &low);
  EXPECT_LT(first.view(), low.view());
  EXPECT_LT(low.view(), mid.view());
  EXPECT_LT(mid.view(), high.view());
  for (const Str& key : {first, low, mid, high}) EXPECT_TRUE(d.is_issued(key.view()));

  kit::apply(d, {kit::add(kit::track(d, mid))});
  EXPECT_FALSE(d.is_issued(mid.view()));
  auto again = d.apply_prepared(kit::prepared({kit::add(kit::track(d, mid))}));
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message(),
            "Allocate each order key with orderBetween on this document, and write it once.");
}

TEST(DocumentEditHost, FileTimingIsAdoptedOnlyWithNothingWaitingAndNoOpening) {
  auto a = kit::doc(1);
  for (int i = 0; i < 3; ++i) kit::apply(a, {kit::tempo(60 + i)});
  EXPECT_TRUE(static_cast<edit::EditSource&>(a).can_adopt_file_timing());

  // The newest event arrives first and waits for its parents.
  auto b = kit::doc(2);
  const edit::EditSource& waits = b;
  const auto texts = a.events_since(0);
  kit::merge_all(b, *Update::decode(encode_update({texts.back()})));
  ASSERT_EQ(b.waiting_raw().size(), 1u);
  EXPECT_FALSE(waits.can_adopt_file_timing());
  kit::merge_all(b, kit::update_of(a));
  ASSERT_TRUE(b.waiting_raw().empty());
  EXPECT_TRUE(waits.can_adopt_file_timing());

  // While the older history loads nothing waits, and still the answer is no.
  auto c = opened_from(a);
  const edit::EditSource& loads = c;
  ASSERT_NE(c.opening(), nullptr);
  ASSERT_TRUE(c.waiting_raw().empty());
  EXPECT_FALSE(loads.can_adopt_file_timing());
  kit::merge_all(c, kit::update_of(a));
  for (int i = 0; i < 100000 && c.opening(); ++i) {
    const StepResult r = c.complete_step([] { return false; });
    if (r.ready()) c.opening()->step = 3;
    ASSERT_FALSE(r.needs_history());
  }
  ASSERT_EQ(c.opening(), nullptr);
  EXPECT_TRUE(loads.can_adopt_file_timing());
}

TEST(DocumentEditHost, AudioFormatIsNeverKnown) {
  auto d = kit::doc(1);
  const edit::EditSource& host = d;
  EXPECT_FALSE(host.audio_format(std::string(64, 'a')).has_value());
  EXPECT_FALSE(host.audio_format("").has_value());
}

TEST(DocumentEditHost, ObservedChangesAreTheLatestEventOfEachReplicaInByteOrder) {
  auto two = kit::doc(2);
  const edit::EditSource& host = two;
  EXPECT_TRUE(host.observed_changes().empty());
  kit::apply(two, {kit::tempo(80)});
  auto one = kit::doc(1);
  kit::apply(one, {kit::tempo(90)});
  kit::apply(one, {kit::tempo(91)});
  // Replica 2 heard of itself first; the answer is still in byte order.
  kit::merge_all(two, kit::update_of(one));
  EXPECT_EQ(host.observed_changes(),
            (std::vector<Str>{Str::from("0000000000000001:2"), Str::from("0000000000000002:1")}));
}

}  // namespace
}  // namespace velk::model::document
