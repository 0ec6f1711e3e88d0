#pragma once
// Readers of the values inside model JSON: shape tests, authors, the shared
// field decoders, nested specs, field values and map entries. Each records its
// faults on the decoder context and gives nothing when the value cannot be
// built; none of them makes a sentence except check_author.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "velk/base/function_ref.hpp"
#include "velk/base/str.hpp"
#include "velk/model/decode/dec.hpp"
#include "velk/model/schema/arp.hpp"
#include "velk/model/schema/author.hpp"
#include "velk/model/schema/chord.hpp"
#include "velk/model/schema/clip_keys.hpp"
#include "velk/model/schema/field.hpp"
#include "velk/model/schema/harmony.hpp"
#include "velk/model/schema/kind.hpp"
#include "velk/model/schema/melody.hpp"
#include "velk/model/schema/rows.hpp"
#include "velk/model/schema/timing.hpp"
#include "velk/model/schema/trig.hpp"
#include "velk/model/schema/val.hpp"
#include "velk/model/schema/values.hpp"
#include "velk/model/schema/warp.hpp"

namespace velk::model::decode {

// ---- shape tests ----
bool is_change_id(std::string_view s) noexcept;
bool is_turn_id(std::string_view s) noexcept;
bool is_allocated(std::string_view s) noexcept;
bool is_track_id(std::string_view s) noexcept;
bool is_song_id(std::string_view s) noexcept;
bool is_content_hash(std::string_view s) noexcept;
// An allocated id, or a bare replica id (16 of 0-9 a-f).
bool is_edge_key(std::string_view s) noexcept;
bool is_turn_name(const Text& t) noexcept;
bool is_comment_text(const Text& t, std::size_t max) noexcept;
// Agent names: 1 to 64 characters without a forbidden control or bidi mark.
bool is_agent_name(const Text& t) noexcept;

// The first 16 units of an id (all of it when shorter).
std::u16string_view replica_of(std::u16string_view id) noexcept;
std::string_view replica_of(std::string_view id) noexcept;
// The number after the 17th byte; 0 when unreadable.
std::uint64_t clock_of(std::string_view id) noexcept;

// ---- authors ----
std::optional<schema::Author> author(Dec& d, const Json& v);
std::expected<void, Error> check_author(const schema::Author& a);
std::optional<schema::Client> client(Dec& d, const Json& v);
std::optional<std::optional<Text>> agent_name_member(Dec& d, const Entries& e);
std::optional<Str> change_id(Dec& d, const Json& v);

// ---- shared field decoders ----
std::optional<Text> name(Dec& d, const Json& v);
std::optional<Str> track_id(Dec& d, const Json& v);
std::optional<Str> allocated(Dec& d, const Json& v);
std::optional<Str> content_hash(Dec& d, const Json& v);
std::optional<double> duration(Dec& d, const Json& v);
std::optional<double> gain(Dec& d, const Json& v);
std::optional<double> pan(Dec& d, const Json& v);
std::optional<double> param_value(Dec& d, const Json& v);
std::optional<schema::PluginRole> plugin_role(Dec& d, const Json& v);
// A finite number; negative a soft issue.
std::optional<double> beat(Dec& d, const Json& v);
// Any finite number.
std::optional<double> signed_(Dec& d, const Json& v);
// A whole number; outside the bounds a soft issue, kept.
std::optional<double> int_in(Dec& d, const Json& v, double low, double high);

// ---- nested specs ----
using StartReader = base::FunctionRef<std::optional<double>(Dec&, const Json&)>;
std::optional<schema::Placement> placement_from(Dec& d, const Json& v, StartReader start);
std::optional<double> clip_placement(Dec& d, const Json& v);
std::optional<schema::Audio> audio(Dec& d, const Json& v);
std::optional<clip_keys::TimeKey> time_key_of(Dec& d, const Json& v);
std::optional<schema::Val> time_key(Dec& d, const Json& v);
std::optional<clip_keys::Trim> trim(Dec& d, const Json& v);
// Absent: an engaged optional holding nothing.
std::optional<std::optional<clip_keys::ClipKeys>> clip_keys_member(Dec& d, const Entries& e);
std::optional<clip_keys::ClipKeys> clip_keys(Dec& d, const Json& v);
std::optional<warp::Warp> warp(Dec& d, const Json& v);
std::optional<schema::PluginState> plugin_state(Dec& d, const Json& v);
std::optional<schema::Sample> sample(Dec& d, const Json& v);
std::optional<harmony::Key> song_key(Dec& d, const Json& v);
std::optional<harmony::chord::ChordSpec> chord_spec(Dec& d, const Json& v);
std::optional<harmony::chord::Move> chord_move(Dec& d, const Json& v);
std::optional<harmony::arp::Arp> arp(Dec& d, const Json& v);
std::optional<harmony::melody::Rhythm> rhythm(Dec& d, const Json& v);
std::optional<trig::Condition> condition(Dec& d, const Json& v);
std::optional<trig::Repeat> repeat(Dec& d, const Json& v);
std::optional<schema::KeyRange> key_range(Dec& d, const Json& v);
std::optional<rows::ClipFill> clip_fill(Dec& d, const Json& v);
std::optional<schema::TrackType> track_type(Dec& d, const Json& v);

// The limits a chord spec must keep to be built: those of make_chord_spec.
bool chord_spec_valid(const harmony::chord::ChordSpec& s);

// ---- field values and maps ----
std::optional<schema::Val> field_value(Dec& d, schema::Kind k, schema::Field f, const Json& v);
std::optional<Str> order_key(Dec& d, const Json& v);
std::optional<double> swing(Dec& d, const Json& v);
std::optional<timing::TimingEntry> timing_entry(Dec& d, const Json& v);
std::optional<schema::Val> row_field_value(Dec& d, rows::RowField f, const Json& v);
std::optional<schema::PatchMap> map_entries(Dec& d, schema::Kind k, schema::Field f, const Json& v,
                                            bool patch_mode);

}  // namespace velk::model::decode
