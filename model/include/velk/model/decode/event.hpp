#pragma once
// Events, update bodies and state vectors read back from their text. A read is
// refused with one sentence only at the level of a whole event, update or
// vector; an event of a newer format, or one whose body breaks only the format
// of its version, is kept by its envelope; an invalid part of a split event is
// replaced by an empty part so that later events still find it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velk/base/str.hpp"
#include "velk/model/decode/dec.hpp"
#include "velk/model/schema/event.hpp"

namespace velk::model::decode {

// The newest event format this program reads.
inline constexpr std::uint32_t kNewestFormat = 46;

struct DecodedEvent {
  std::optional<schema::Event> event;  // absent: keep the text by its envelope only
  Str id;
  Text project;
  std::uint64_t clock = 0;
};

// UTF-8 text of bytes: a leading BOM dropped, invalid sequences as U+FFFD.
std::string text_of(std::string_view bytes);
// "The text is not JSON: " and the parser's description on failure.
std::expected<Json, Error> parse_json(std::string_view text);
// The event texts of an update body, in order.
std::expected<std::vector<std::string>, Error> decode_update(std::string_view bytes);
// One event value.
std::expected<DecodedEvent, Error> decode(const Json& v);
// True when "body" is an object whose first "kind" is "part".
bool is_part_body(const Entries& e) noexcept;
// The empty part that stands in for an invalid part of a split event.
DecodedEvent recover_invalid_part(const Entries& e, const Text& project, const Str& id,
                                  std::uint64_t clock);
// One event object read under the rules of a format version.
std::optional<schema::Event> event_format(Dec& d, const Json& v, std::uint32_t version,
                                          bool drop_name);

struct VectorRow {
  Str replica;
  std::uint64_t clock = 0;
  std::string hash;
  friend bool operator==(const VectorRow&, const VectorRow&) = default;
};

// A state vector's text; the first fault refuses the whole vector.
std::expected<std::vector<VectorRow>, Error> decode_vector(std::string_view bytes);

}  // namespace velk::model::decode
