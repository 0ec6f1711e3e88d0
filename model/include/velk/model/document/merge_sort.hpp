#pragma once
// A bottom-up merge sort that can stop after any slice of work and resume
// later, so that sorting a long event list never holds the project's thread
// for more than a bounded moment. Stable: of two equal items, the one from
// the earlier run comes first.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "velk/base/function_ref.hpp"

namespace velk::model::document {

template <class T>
class MergeSort {
 public:
  // Neighbours compared, or items moved, between two stop checks.
  static constexpr std::size_t kSlice = 2048;

  // Sorts a copy of `items`; `base` is where the caller's list continues with
  // items appended after the sort began.
  MergeSort(std::vector<T> items, std::size_t base)
      : items_(std::move(items)), buffer_(items_.size()), bounds_{0}, base_(base) {}

  std::size_t base() const noexcept { return base_; }
  std::size_t size() const noexcept { return items_.size(); }

  // Works in slices until sorted (true) or until `should_stop` asks to stop
  // after a slice (false); stopping keeps all progress.
  bool step(base::FunctionRef<bool(const T&, const T&)> before,
            base::FunctionRef<bool()> should_stop) {
    for (;;) {
      if (sorted_) return true;
      if (scanning_) {
        scan(before);
      } else {
        merge(before);
      }
      if (sorted_) return true;
      if (should_stop()) return false;
    }
  }

  // The sorted items; only once `step` answered true.
  std::vector<T> take() && { return std::move(items_); }

 private:
  void scan(base::FunctionRef<bool(const T&, const T&)> before) {
    const std::size_t n = items_.size();
    const std::size_t end = std::min(n, scan_at_ + kSlice);
    if (scan_at_ == 0) scan_at_ = 1;
    for (; scan_at_ < end; ++scan_at_) {
      if (before(items_[scan_at_], items_[scan_at_ - 1])) bounds_.push_back(scan_at_);
    }
    if (scan_at_ >= n) {
      bounds_.push_back(n);
      scanning_ = false;
      sorted_ = bounds_.size() <= 2;
    }
  }

  // Merges pairs of runs into the buffer; a run without a partner is copied.
  void merge(base::FunctionRef<bool(const T&, const T&)> before) {
    std::size_t budget = kSlice;
    while (budget > 0) {
      if (pair_ + 1 >= bounds_.size()) {
        // The pass is over: the buffer holds the longer runs.
        next_.push_back(items_.size());
        std::swap(items_, buffer_);
        bounds_ = std::move(next_);
        next_.clear();
        pair_ = 0;
        started_ = false;
        if (bounds_.size() <= 2) {
          sorted_ = true;
          buffer_ = std::vector<T>();
          return;
        }
        continue;
      }
      const std::size_t lo = bounds_[pair_];
      const std::size_t mid = bounds_[pair_ + 1];
      const std::size_t hi = pair_ + 2 < bounds_.size() ? bounds_[pair_ + 2] : mid;
      if (!started_) {
        left_ = lo;
        right_ = mid;
        out_ = lo;
        started_ = true;
        next_.push_back(lo);
      }
      while (budget > 0 && out_ < hi) {
        if (right_ < hi && (left_ >= mid || before(items_[right_], items_[left_]))) {
          buffer_[out_++] = items_[right_++];
        } else {
          buffer_[out_++] = items_[left_++];
        }
        --budget;
      }
      if (out_ < hi) return;
      pair_ += 2;
      started_ = false;
    }
  }

  std::vector<T> items_;
  std::vector<T> buffer_;
  std::vector<std::size_t> bounds_;  // run starts of this pass, then the end
  std::vector<std::size_t> next_;    // run starts of the next pass
  std::size_t base_ = 0;
  std::size_t scan_at_ = 0;
  std::size_t pair_ = 0;  // index in bounds_ of the left run being merged
  std::size_t left_ = 0;
  std::size_t right_ = 0;
  std::size_t out_ = 0;
  bool started_ = false;
  bool scanning_ = true;
  bool sorted_ = false;
};

}  // namespace velk::model::document
