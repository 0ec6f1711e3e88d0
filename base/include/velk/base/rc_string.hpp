#pragma once
// RcString: an immutable string held by one pointer to one allocation that
// carries the reference count, the length and the code units. Copies share the
// allocation; the empty string allocates nothing. It is the basis of the
// model's UTF-16 Text and of the shared UTF-8 Str.

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace velk::base {

template <class CharT>
class RcString {
 public:
  using value_type = CharT;
  using view_type = std::basic_string_view<CharT>;

  RcString() noexcept = default;

  static RcString from(view_type text) {
    return make(text.size(), [&](CharT* out) {
      if (!text.empty()) std::memcpy(out, text.data(), text.size() * sizeof(CharT));
    });
  }

  // Allocates n code units and lets fill write all of them; the result is
  // immutable from then on.
  template <class Fill>
  static RcString make(std::size_t n, Fill&& fill) {
    RcString s;
    if (n == 0) return s;
    if (n > (static_cast<std::size_t>(-1) - sizeof(Header)) / sizeof(CharT) - 1) {
      throw std::bad_alloc();
    }
    void* raw = ::operator new(sizeof(Header) + (n + 1) * sizeof(CharT));
    auto* h = ::new (raw) Header{};
    h->len = n;
    CharT* units = units_of(h);
    std::forward<Fill>(fill)(units);
    units[n] = CharT{};
    s.h_ = h;
    return s;
  }

  RcString(const RcString& o) noexcept : h_(o.h_) {
    if (h_) h_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  RcString(RcString&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  RcString& operator=(const RcString& o) noexcept {
    RcString copy(o);
    swap(copy);
    return *this;
  }
  RcString& operator=(RcString&& o) noexcept {
    RcString moved(std::move(o));
    swap(moved);
    return *this;
  }
  ~RcString() { release(); }

  void swap(RcString& o) noexcept { std::swap(h_, o.h_); }

  view_type view() const noexcept {
    return h_ ? view_type(units_of(h_), h_->len) : view_type();
  }
  const CharT* data() const noexcept { return h_ ? units_of(h_) : empty_units(); }
  std::size_t size() const noexcept { return h_ ? h_->len : 0; }
  bool empty() const noexcept { return h_ == nullptr; }

  // True when both handles share one allocation (or both are empty).
  bool same(const RcString& o) const noexcept { return h_ == o.h_; }
  // Number of handles sharing the allocation; 0 for the empty string.
  std::size_t use_count() const noexcept {
    return h_ ? h_->refs.load(std::memory_order_relaxed) : 0;
  }

  friend bool operator==(const RcString& a, const RcString& b) noexcept {
    return a.h_ == b.h_ || a.view() == b.view();
  }
  friend bool operator==(const RcString& a, view_type b) noexcept { return a.view() == b; }
  // Code-unit order, each unit compared unsigned.
  friend std::strong_ordering operator<=>(const RcString& a, const RcString& b) noexcept {
    return a.view() <=> b.view();
  }
  friend std::strong_ordering operator<=>(const RcString& a, view_type b) noexcept {
    return a.view() <=> b;
  }

 private:
  struct Header {
    std::atomic<std::size_t> refs{1};
    std::size_t len = 0;
  };
  static_assert(sizeof(Header) % alignof(CharT) == 0);

  static CharT* units_of(Header* h) noexcept {
    return reinterpret_cast<CharT*>(reinterpret_cast<unsigned char*>(h) + sizeof(Header));
  }
  static const CharT* units_of(const Header* h) noexcept {
    return reinterpret_cast<const CharT*>(reinterpret_cast<const unsigned char*>(h) +
                                          sizeof(Header));
  }
  static const CharT* empty_units() noexcept {
    static constexpr CharT kEmpty[1] = {};
    return kEmpty;
  }

  void release() noexcept {
    if (h_ && h_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      h_->~Header();
      ::operator delete(static_cast<void*>(h_));
    }
    h_ = nullptr;
  }

  Header* h_ = nullptr;
};

}  // namespace velk::base
