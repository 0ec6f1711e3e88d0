#pragma once
// JsMap: the small ordered map behind every map-valued entity field. Its
// entries are always in the order a JavaScript engine enumerates the same
// object's properties (array-index keys first, ascending; the rest in
// insertion order), so a map written, read back and written again gives the
// same text on every replica.
//
// A key type names its entry in JSON through its key text: a function
// `Text key_text(const K&)` found by argument-dependent lookup (JsKey).

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velk/model/json/text.hpp"
#include "velk/model/json/value.hpp"

namespace velk::model::json {

inline Text key_text(const Text& t) { return t; }

// The decimal text of a number key without leading zeros (slots, pitches,
// melody steps): always an array index.
Text decimal_key_text(std::uint32_t n);

template <class K>
concept JsKey = std::equality_comparable<K> && requires(const K& k) {
  { key_text(k) } -> std::same_as<Text>;
};

template <JsKey K, class V>
class JsMap {
 public:
  using Entry = std::pair<K, V>;
  using const_iterator = typename std::vector<Entry>::const_iterator;
  using iterator = typename std::vector<Entry>::iterator;

  JsMap() = default;

  // An equal key keeps its place and takes the new value; a new key goes to
  // its JavaScript property position.
  void insert(K key, V value) {
    for (auto& e : entries_) {
      if (e.first == key) {
        e.second = std::move(value);
        return;
      }
    }
    const Text text = key_text(key);
    const auto index = array_index(text.units());
    if (!index) {
      entries_.emplace_back(std::move(key), std::move(value));
      return;
    }
    auto at = entries_.begin();
    for (; at != entries_.end(); ++at) {
      const Text other = key_text(at->first);
      const auto other_index = array_index(other.units());
      if (!other_index || *other_index > *index) break;
    }
    entries_.emplace(at, std::move(key), std::move(value));
  }

  // Takes out the entry of an equal key; the others keep their order.
  std::optional<V> remove(const K& key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->first == key) {
        std::optional<V> value(std::move(it->second));
        entries_.erase(it);
        return value;
      }
    }
    return std::nullopt;
  }

  // A map built by inserting each pair in turn.
  template <class Range>
  static JsMap from_iter(Range&& pairs) {
    JsMap m;
    for (auto&& [k, v] : pairs) m.insert(K(k), V(v));
    return m;
  }

  const V* get(const K& key) const noexcept {
    for (const auto& e : entries_) {
      if (e.first == key) return &e.second;
    }
    return nullptr;
  }
  V* get_mut(const K& key) noexcept {
    for (auto& e : entries_) {
      if (e.first == key) return &e.second;
    }
    return nullptr;
  }
  bool contains(const K& key) const noexcept { return get(key) != nullptr; }

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  const std::vector<Entry>& entries() const noexcept { return entries_; }
  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }

  friend bool operator==(const JsMap& a, const JsMap& b) requires std::equality_comparable<V> {
    return a.entries_ == b.entries_;
  }

 private:
  std::vector<Entry> entries_;
};

// A JSON object of a map: for each entry in map order, its key text and the
// value as the writer gives it.
template <JsKey K, class V, class Writer>
Json json_map(const JsMap<K, V>& map, Writer&& write_value) {
  Json::Object o;
  o.reserve(map.size());
  for (const auto& [k, v] : map) o.emplace_back(key_text(k), Json(write_value(v)));
  return Json(std::move(o));
}

}  // namespace velk::model::json
