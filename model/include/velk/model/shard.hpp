#pragma once
// Large single-owner indices over the event log.
//
// ShardMap splits a hash map into 256 independent tables so that growth
// rehashes only one table's share. Chunked is an append-only list of rows in
// chunks of 4096 that never move once a chunk is full; rows are addressed by
// number, never by reference (the first chunk still grows and moves).

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "velk/base/assert.hpp"
#include "velk/base/keyed_hash.hpp"
#include "velk/base/str.hpp"

namespace velk::model::shard {

inline constexpr std::size_t kShards = 256;

// Keyed hashing of the index keys: shared or borrowed texts (alike), row
// numbers, and (entity kind, text) pairs. Each instance has its own random keys.
struct ShardHash {
  using is_transparent = void;
  using is_avalanching = void;  // SipHash output needs no further mixing
  base::KeyedHash keyed;

  std::size_t operator()(std::string_view s) const noexcept { return keyed(s); }
  std::size_t operator()(const Str& s) const noexcept { return keyed(s.view()); }
  template <std::integral I>
  std::size_t operator()(I v) const noexcept {
    return keyed(v);
  }
  template <class E, class S>
  requires std::is_enum_v<E> std::size_t operator()(const std::pair<E, S>& k) const noexcept {
    // One keyed pass over the text; the kind moves it by a fixed odd multiple,
    // which keeps the value well mixed, and a peer that cannot see the text's
    // hash cannot aim a clash between two kinds either.
    const std::uint64_t text = keyed(view_of(k.second));
    return text ^ ((static_cast<std::uint64_t>(k.first) + 1) * 0x9e3779b97f4a7c15ULL);
  }

 private:
  static std::string_view view_of(const Str& s) noexcept { return s.view(); }
  static std::string_view view_of(std::string_view s) noexcept { return s; }
};

struct ShardEq {
  using is_transparent = void;
  static std::string_view view_of(const Str& s) noexcept { return s.view(); }
  static std::string_view view_of(std::string_view s) noexcept { return s; }

  template <class A, class B>
  requires requires(const A& a, const B& b) { view_of(a) == view_of(b); }
  bool operator()(const A& a, const B& b) const noexcept { return view_of(a) == view_of(b); }
  template <std::integral I>
  bool operator()(I a, I b) const noexcept {
    return a == b;
  }
  template <class E, class S1, class S2>
  requires std::is_enum_v<E>
  bool operator()(const std::pair<E, S1>& a, const std::pair<E, S2>& b) const noexcept {
    return a.first == b.first && view_of(a.second) == view_of(b.second);
  }
};

// Picks a key's shard. Not keyed: a peer that aims every key at one shard only
// makes that one table as large as an unsharded one, whose own hash is keyed.
struct ShardPick {
  static std::uint64_t mix(std::uint64_t h) noexcept {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
  }
  static std::uint64_t text(std::string_view s) noexcept {
    std::uint64_t h = 0xcbf29ce484222325ULL ^ s.size();
    for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ULL;
    return mix(h);
  }
  std::uint64_t operator()(std::string_view s) const noexcept { return text(s); }
  std::uint64_t operator()(const Str& s) const noexcept { return text(s.view()); }
  template <std::integral I>
  std::uint64_t operator()(I v) const noexcept {
    return mix(static_cast<std::uint64_t>(v) + 0x9e3779b97f4a7c15ULL);
  }
  template <class E, class S>
  requires std::is_enum_v<E> std::uint64_t operator()(const std::pair<E, S>& k) const noexcept {
    return mix((*this)(k.second) + static_cast<std::uint64_t>(k.first));
  }
};

namespace detail {
template <class K, class V>
using NodeTable = std::unordered_map<K, V, ShardHash, ShardEq>;
template <class K, class V>
using FlatTable = boost::unordered_flat_map<K, V, ShardHash, ShardEq>;
}  // namespace detail

template <class K, class V, template <class, class> class TableOf>
class BasicShardMap {
 public:
  using Table = TableOf<K, V>;

  BasicShardMap() = default;

  // The value under the key, or null.
  template <class Q>
  const V* get(const Q& key) const {
    if (!shards_) return nullptr;
    const Table& t = (*shards_)[shard_of(key)];
    if (t.empty()) return nullptr;
    auto it = t.find(key);
    return it == t.end() ? nullptr : &it->second;
  }
  template <class Q>
  V* get_mut(const Q& key) {
    return const_cast<V*>(std::as_const(*this).get(key));
  }

  // Stores the value and gives back the one it replaced, if any.
  std::optional<V> insert(K key, V value) {
    Table& t = table_for(key);
    auto [it, inserted] = t.try_emplace(std::move(key), std::move(value));
    if (inserted) return std::nullopt;
    // try_emplace left `value` untouched when the key was present.
    return std::exchange(it->second, std::move(value));
  }

  // The value under the key, default-made first when the key is absent; the
  // flag tells whether it was absent.
  std::pair<V&, bool> entry(K key) {
    Table& t = table_for(key);
    auto [it, inserted] = t.try_emplace(std::move(key));
    return {it->second, inserted};
  }

  template <class Q>
  std::size_t shard_of(const Q& key) const noexcept {
    return static_cast<std::size_t>(ShardPick{}(key) >> 56);
  }
  std::size_t shard_count() const noexcept { return shards_ ? kShards : 0; }
  const Table& shard(std::size_t i) const { return (*shards_)[i]; }

 private:
  Table& table_for(const K& key) {
    if (!shards_) shards_ = std::make_unique<std::array<Table, kShards>>();
    return (*shards_)[shard_of(key)];
  }

  std::unique_ptr<std::array<Table, kShards>> shards_;
};

// Values stay where they are until the key is erased: a pointer or reference
// may be held across later inserts.
template <class K, class V>
using ShardMap = BasicShardMap<K, V, detail::NodeTable>;

// Open addressing, values stored in place: faster and smaller, but an insert
// may move every value of the key's shard, so a pointer from get() or a
// reference from entry() is good only until the next insert.
template <class K, class V>
using FlatShardMap = BasicShardMap<K, V, detail::FlatTable>;

// A set over the same shards: insert answers whether the key was already there.
template <class K>
class ShardSet {
  // Only presence is stored, so nothing can be held across an insert.
 public:
  template <class Q>
  bool contains(const Q& key) const {
    return map_.get(key) != nullptr;
  }
  bool insert(K key) { return map_.insert(std::move(key), Unit{}).has_value(); }
  std::size_t shard_count() const noexcept { return map_.shard_count(); }

 private:
  struct Unit {};
  FlatShardMap<K, Unit> map_;
};

inline constexpr std::size_t kChunkRows = 4096;
inline constexpr unsigned kChunkShift = 12;

template <class T>
class Chunked {
 public:
  // Appends a row; its number is the old length.
  std::uint32_t push(T row) {
    VELK_ASSERT(len_ < (std::uint64_t{1} << 32), "row numbers are 32-bit.");
    if (!chunks_.empty() && chunks_.back().size() < kChunkRows) {
      chunks_.back().push_back(std::move(row));  // only the first chunk ever grows
    } else if (!chunks_.empty()) {
      std::vector<T> chunk;
      chunk.reserve(kChunkRows);
      chunk.push_back(std::move(row));
      chunks_.push_back(std::move(chunk));
    } else {
      chunks_.emplace_back().push_back(std::move(row));
    }
    return static_cast<std::uint32_t>(len_++);
  }

  const T& operator[](std::uint32_t i) const { return chunks_[i >> kChunkShift][i & 4095u]; }
  T& operator[](std::uint32_t i) { return chunks_[i >> kChunkShift][i & 4095u]; }

  std::uint64_t len() const noexcept { return len_; }
  std::size_t size() const noexcept { return static_cast<std::size_t>(len_); }
  std::size_t chunk_count() const noexcept { return chunks_.size(); }
  const std::vector<T>& chunk(std::size_t c) const { return chunks_[c]; }

 private:
  std::vector<std::vector<T>> chunks_;
  std::uint64_t len_ = 0;
};

}  // namespace velk::model::shard
