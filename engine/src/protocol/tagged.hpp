#pragma once
// Reading and writing the top-level objects of the protocol: a command or a
// message, chosen by its "type".

#include <boost/json/object.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "velk/engine/protocol/failure.hpp"
#include "velk/engine/protocol/fields.hpp"
#include "velk/engine/protocol/json.hpp"

namespace velk::engine::protocol::tagged {

// Parses a payload, requires an object with a text "type" and reads the
// alternative of `Variant` whose `kType` it names. `before` reads the keys
// that precede the alternative's own (the "id" of a command). On failure
// nothing is stored and the message is returned.
template <class Variant, class Before>
Result decode(const void* data, std::size_t size, Variant& out, Before&& before) {
  auto parsed = parseJson(data, size);
  if (!parsed) return std::unexpected(parsed.error());
  try {
    const boost::json::object* object = parsed->if_object();
    if (object == nullptr) fail("", "expected an object");
    const boost::json::value* type = object->if_contains("type");
    if (type == nullptr || !type->is_string()) fail("", "missing string key \"type\"");
    const std::string_view name = type->get_string();
    bool found = false;
    Variant result;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      auto tryOne = [&]<std::size_t K>(std::integral_constant<std::size_t, K>) {
        using Alt = std::variant_alternative_t<K, Variant>;
        if (name != Alt::kType) return false;
        Alt alt{};
        Reader reader(*object, "", "type");
        before(reader);
        Alt::fields(reader, alt);
        reader.finish();
        result.template emplace<K>(std::move(alt));
        return true;
      };
      found = (tryOne(std::integral_constant<std::size_t, I>{}) || ...);
    }
    (std::make_index_sequence<std::variant_size_v<Variant>>{});
    if (!found) fail("type", "unknown value \"" + std::string(name) + "\"");
    out = std::move(result);
    return {};
  } catch (Failure& e) {
    return std::unexpected(std::move(e));
  }
}

// Writes the alternative held by `value` after "type" and the keys that
// `before` writes.
template <class Variant, class Before>
std::string encode(const Variant& value, Before&& before) {
  return std::visit(
      [&](const auto& alt) {
        using Alt = std::decay_t<decltype(alt)>;
        Writer writer;
        writer("type", std::string(Alt::kType));
        before(writer);
        Alt::fields(writer, alt);
        return serialize(writer.object());
      },
      value);
}

}  // namespace velk::engine::protocol::tagged
