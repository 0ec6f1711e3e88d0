#pragma once
// Items: the ordered, persistent list in which a project keeps its entities and
// the document its change history. Entries live in blocks of at most 512;
// copying a collection shares everything (one reference-count increment), and
// changing one entry copies only the block list and the touched block.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <ranges>
#include <utility>
#include <vector>

#include "velk/base/assert.hpp"

namespace velk::model::items {

inline constexpr std::size_t kBlockMax = 512;
// A block left with fewer entries than this after a removal merges with a
// neighbour that has room.
inline constexpr std::size_t kBlockLow = 64;

template <class T>
struct Block {
  std::shared_ptr<std::vector<T>> entries;  // private to a collection only when unshared
  std::uint64_t end = 0;                    // entries in this block and all before it

  std::uint64_t start() const noexcept { return end - entries->size(); }
};

template <class T>
class Items {
 public:
  using value_type = T;
  using BlockList = std::vector<Block<T>>;

  class iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using iterator_concept = std::bidirectional_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using reference = const T&;
    using pointer = const T*;

    iterator() noexcept = default;
    reference operator*() const noexcept { return (*(*blocks_)[b_].entries)[i_]; }
    pointer operator->() const noexcept { return &**this; }
    iterator& operator++() noexcept {
      if (++i_ == (*blocks_)[b_].entries->size()) {
        ++b_;
        i_ = 0;
      }
      return *this;
    }
    iterator operator++(int) noexcept {
      auto old = *this;
      ++*this;
      return old;
    }
    iterator& operator--() noexcept {
      if (i_ == 0) {
        --b_;
        i_ = (*blocks_)[b_].entries->size() - 1;
      } else {
        --i_;
      }
      return *this;
    }
    iterator operator--(int) noexcept {
      auto old = *this;
      --*this;
      return old;
    }
    friend bool operator==(const iterator& a, const iterator& b) noexcept {
      return a.b_ == b.b_ && a.i_ == b.i_;
    }

   private:
    friend class Items;
    iterator(const BlockList* blocks, std::size_t b, std::size_t i) noexcept
        : blocks_(blocks), b_(b), i_(i) {}
    const BlockList* blocks_ = nullptr;
    std::size_t b_ = 0;  // block; blocks are never empty, so (count, 0) is the end
    std::size_t i_ = 0;  // entry within the block
  };
  using const_iterator = iterator;

  Items() noexcept = default;

  // Cuts the list into consecutive blocks of 512, the last holding the rest.
  static Items from(std::vector<T> list) {
    Items out;
    out.len_ = list.size();
    if (list.empty()) return out;
    auto blocks = std::make_shared<BlockList>();
    blocks->reserve((list.size() + kBlockMax - 1) / kBlockMax);
    std::uint64_t end = 0;
    for (std::size_t at = 0; at < list.size(); at += kBlockMax) {
      const std::size_t n = std::min(kBlockMax, list.size() - at);
      auto entries = std::make_shared<std::vector<T>>();
      entries->reserve(n);
      for (std::size_t k = at; k < at + n; ++k) entries->push_back(std::move(list[k]));
      end += n;
      blocks->push_back(Block<T>{std::move(entries), end});
    }
    out.blocks_ = std::move(blocks);
    return out;
  }

  template <std::ranges::input_range R>
  static Items from_iter(R&& range) {
    std::vector<T> list;
    if constexpr (std::ranges::sized_range<R>) list.reserve(std::ranges::size(range));
    for (auto&& v : range) list.push_back(std::forward<decltype(v)>(v));
    return from(std::move(list));
  }

  std::size_t size() const noexcept { return static_cast<std::size_t>(len_); }
  std::size_t len() const noexcept { return size(); }
  bool empty() const noexcept { return len_ == 0; }

  iterator begin() const noexcept { return iterator(blocks_.get(), 0, 0); }
  iterator end() const noexcept { return iterator(blocks_.get(), block_count(), 0); }

  const T& operator[](std::size_t index) const {
    VELK_ASSERT(index < len_, "index {} at or above length {}", index, len_);
    const auto& b = (*blocks_)[holding(index)];
    return (*b.entries)[index - b.start()];
  }

  std::size_t block_count() const noexcept { return blocks_ ? blocks_->size() : 0; }
  const Block<T>& block(std::size_t b) const { return (*blocks_)[b]; }

  // True when both collections share the very same block list (identity).
  bool same(const Items& o) const noexcept { return blocks_ == o.blocks_ && len_ == o.len_; }

  void insert(std::size_t index, T value) {
    if (index > len_) panic("insert index {} above length {}", index, len_);
    auto& blocks = own_blocks();
    if (blocks.empty()) blocks.push_back(Block<T>{std::make_shared<std::vector<T>>(), 0});
    // The first block whose end is at least the index, else the last block: an
    // insert at a boundary goes to the end of the earlier block.
    auto it = std::lower_bound(blocks.begin(), blocks.end(), static_cast<std::uint64_t>(index),
                               [](const Block<T>& b, std::uint64_t i) { return b.end < i; });
    std::size_t b = it == blocks.end() ? blocks.size() - 1 : std::size_t(it - blocks.begin());
    auto& entries = own_entries(blocks[b]);
    const std::size_t start = blocks[b].end - entries.size();
    const std::size_t before = entries.size();
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(index - start), std::move(value));
    if (before < kBlockMax) {
      for (std::size_t k = b; k < blocks.size(); ++k) ++blocks[k].end;
    } else {
      // 513 entries: the upper 257 move into a new block right after b.
      auto upper = std::make_shared<std::vector<T>>();
      upper->reserve(kBlockMax);
      std::move(entries.begin() + 256, entries.end(), std::back_inserter(*upper));
      entries.erase(entries.begin() + 256, entries.end());
      const std::uint64_t old_end = blocks[b].end;
      blocks[b].end = start + 256;
      blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(b) + 1,
                    Block<T>{std::move(upper), old_end + 1});
      for (std::size_t k = b + 2; k < blocks.size(); ++k) ++blocks[k].end;
    }
    ++len_;
  }

  T remove(std::size_t index) {
    if (index >= len_) panic("remove index {} at or above length {}", index, len_);
    const std::size_t a = holding(index);
    auto& blocks = own_blocks();
    auto& entries = own_entries(blocks[a]);
    const std::size_t start = blocks[a].end - entries.size();
    auto pos = entries.begin() + static_cast<std::ptrdiff_t>(index - start);
    T out = std::move(*pos);
    entries.erase(pos);
    for (std::size_t k = a; k < blocks.size(); ++k) --blocks[k].end;
    --len_;
    const std::size_t c = entries.size();
    if (c == 0) {
      blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(a));
    } else if (c < kBlockLow) {
      if (a + 1 < blocks.size() && c + blocks[a + 1].entries->size() <= kBlockMax) {
        merge_into(blocks, a);
      } else if (a > 0 && blocks[a - 1].entries->size() + c <= kBlockMax) {
        merge_into(blocks, a - 1);
      }
    }
    return out;
  }

  T set(std::size_t index, T value) {
    if (index >= len_) panic("set index {} at or above length {}", index, len_);
    const std::size_t a = holding(index);
    auto& blocks = own_blocks();
    auto& entries = own_entries(blocks[a]);
    std::swap(entries[index - (blocks[a].end - entries.size())], value);
    return value;
  }

 private:
  // The block that holds entry index: the first whose end is above it.
  std::size_t holding(std::size_t index) const noexcept {
    const auto& blocks = *blocks_;
    auto it = std::upper_bound(blocks.begin(), blocks.end(), static_cast<std::uint64_t>(index),
                               [](std::uint64_t i, const Block<T>& b) { return i < b.end; });
    return static_cast<std::size_t>(it - blocks.begin());
  }

  BlockList& own_blocks() {
    if (!blocks_) {
      blocks_ = std::make_shared<BlockList>();
    } else if (blocks_.use_count() != 1) {
      blocks_ = std::make_shared<BlockList>(*blocks_);
    }
    return *blocks_;
  }

  static std::vector<T>& own_entries(Block<T>& b) {
    if (b.entries.use_count() != 1) b.entries = std::make_shared<std::vector<T>>(*b.entries);
    return *b.entries;
  }

  // Appends block k+1's entries to block k and drops block k+1. The absorbed
  // entries are shared (copied handles), so an older copy that still holds the
  // absorbed block is unaffected.
  static void merge_into(BlockList& blocks, std::size_t k) {
    auto& into = own_entries(blocks[k]);
    const auto& from = *blocks[k + 1].entries;
    into.insert(into.end(), from.begin(), from.end());
    blocks[k].end = blocks[k + 1].end;
    blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(k) + 1);
  }

  std::shared_ptr<BlockList> blocks_;
  std::uint64_t len_ = 0;
};

}  // namespace velk::model::items
