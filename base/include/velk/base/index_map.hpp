#pragma once
// IndexMap<K, V> and IndexSet<K>: hash maps and sets that remember insertion
// order. Iteration goes in that order; shift_remove keeps the order of the
// rest (it costs the entries after the removed one).

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velk/base/assert.hpp"
#include "velk/base/keyed_hash.hpp"

namespace velk::base {

template <class K, class V, class Hash = KeyedHash, class Eq = TransparentEq>
class IndexMap {
 public:
  using value_type = std::pair<K, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  void clear() noexcept {
    entries_.clear();
    index_.clear();
  }

  iterator begin() noexcept { return entries_.begin(); }
  iterator end() noexcept { return entries_.end(); }
  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }

  // Inserts at the end, or replaces the value of an existing key in its place.
  // Returns the entry's position and whether the key is new.
  std::pair<std::size_t, bool> insert_or_assign(K key, V value) {
    if (auto it = index_.find(key); it != index_.end()) {
      entries_[it->second].second = std::move(value);
      return {it->second, false};
    }
    const std::size_t i = entries_.size();
    index_.emplace(key, i);
    entries_.emplace_back(std::move(key), std::move(value));
    return {i, true};
  }

  // Inserts at the end unless the key is present; the value of a present key
  // is kept. Returns the entry's position and whether the key is new.
  std::pair<std::size_t, bool> try_insert(K key, V value) {
    if (auto it = index_.find(key); it != index_.end()) return {it->second, false};
    const std::size_t i = entries_.size();
    index_.emplace(key, i);
    entries_.emplace_back(std::move(key), std::move(value));
    return {i, true};
  }

  // The value of key, inserted default-constructed at the end when missing.
  V& entry(const K& key) {
    auto [i, fresh] = try_insert(key, V{});
    return entries_[i].second;
  }

  template <class Q>
  std::optional<std::size_t> index_of(const Q& key) const {
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    return it->second;
  }
  template <class Q>
  bool contains(const Q& key) const {
    return index_.find(key) != index_.end();
  }
  template <class Q>
  V* find(const Q& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  template <class Q>
  const V* find(const Q& key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }

  value_type& at_index(std::size_t i) {
    VELK_ASSERT(i < entries_.size(), "index {} is past the {} entries", i, entries_.size());
    return entries_[i];
  }
  const value_type& at_index(std::size_t i) const {
    VELK_ASSERT(i < entries_.size(), "index {} is past the {} entries", i, entries_.size());
    return entries_[i];
  }

  // Removes key keeping the order of the other entries; returns its value.
  template <class Q>
  std::optional<V> shift_remove(const Q& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    const std::size_t i = it->second;
    index_.erase(it);
    std::optional<V> value(std::move(entries_[i].second));
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    for (std::size_t j = i; j < entries_.size(); ++j) index_.find(entries_[j].first)->second = j;
    return value;
  }

  // Removes and returns the last entry.
  std::optional<value_type> pop() {
    if (entries_.empty()) return std::nullopt;
    index_.erase(entries_.back().first);
    std::optional<value_type> last(std::move(entries_.back()));
    entries_.pop_back();
    return last;
  }

  friend bool operator==(const IndexMap& a, const IndexMap& b) { return a.entries_ == b.entries_; }

 private:
  std::vector<value_type> entries_;
  std::unordered_map<K, std::size_t, Hash, Eq> index_;
};

template <class K, class Hash = KeyedHash, class Eq = TransparentEq>
class IndexSet {
 public:
  using iterator = typename std::vector<K>::const_iterator;

  std::size_t size() const noexcept { return keys_.size(); }
  bool empty() const noexcept { return keys_.empty(); }
  void clear() noexcept {
    keys_.clear();
    index_.clear();
  }
  iterator begin() const noexcept { return keys_.begin(); }
  iterator end() const noexcept { return keys_.end(); }

  // Adds key at the end; false when it was present (its place is kept).
  bool insert(K key) {
    if (index_.find(key) != index_.end()) return false;
    index_.emplace(key, keys_.size());
    keys_.push_back(std::move(key));
    return true;
  }
  template <class Q>
  bool contains(const Q& key) const {
    return index_.find(key) != index_.end();
  }
  template <class Q>
  std::optional<std::size_t> index_of(const Q& key) const {
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    return it->second;
  }
  const K& at_index(std::size_t i) const {
    VELK_ASSERT(i < keys_.size(), "index {} is past the {} keys", i, keys_.size());
    return keys_[i];
  }
  template <class Q>
  bool shift_remove(const Q& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    const std::size_t i = it->second;
    index_.erase(it);
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(i));
    for (std::size_t j = i; j < keys_.size(); ++j) index_.find(keys_[j])->second = j;
    return true;
  }
  std::optional<K> pop() {
    if (keys_.empty()) return std::nullopt;
    index_.erase(keys_.back());
    std::optional<K> last(std::move(keys_.back()));
    keys_.pop_back();
    return last;
  }

  friend bool operator==(const IndexSet& a, const IndexSet& b) { return a.keys_ == b.keys_; }

 private:
  std::vector<K> keys_;
  std::unordered_map<K, std::size_t, Hash, Eq> index_;
};

}  // namespace velk::base
