#pragma once
// Entity objects read back from model JSON: the entities that operations add,
// and the entities (the song included) of a stored project.

#include <optional>

#include "velk/model/decode/dec.hpp"
#include "velk/model/decode/readers.hpp"
#include "velk/model/schema/entity.hpp"

namespace velk::model::decode {

// One entity object of an "add" operation; never the song.
std::optional<schema::Entity> entity(Dec& d, const Json& v);
// The map-valued fields of the kind that the object holds, stored in the
// entity entry by entry; false when any of them did not decode.
bool map_fields(Dec& d, schema::Kind k, const Entries& e, schema::Entity& ent);
// An entity of a stored project, the song included; nothing on any issue.
std::optional<schema::Entity> project_entity(const Json& v);

}  // namespace velk::model::decode
