#pragma once
// KeyedHash: SipHash-1-3 with keys drawn at random for each hasher, so peers
// that choose ids or keys cannot aim collisions at our hash maps. Each map gets
// its own keys when it default-constructs its hasher. Transparent: a map keyed
// by Str is found with a std::string_view.
//
// Hash values differ between maps and runs: never let them (or unordered
// iteration order) reach a file, a message or a comparison.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "velk/base/str.hpp"

namespace velk::base {

// SipHash with c compression and d finalisation rounds; KeyedHash uses 1-3.
std::uint64_t siphash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1,
                      const void* data, std::size_t len) noexcept;
std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, const void* data,
                        std::size_t len) noexcept;

class KeyedHash {
 public:
  using is_transparent = void;

  KeyedHash() noexcept;  // fresh random keys
  KeyedHash(std::uint64_t k0, std::uint64_t k1) noexcept : k0_(k0), k1_(k1) {}

  std::uint64_t bytes(const void* data, std::size_t len) const noexcept {
    return siphash13(k0_, k1_, data, len);
  }

  std::size_t operator()(std::string_view s) const noexcept { return bytes(s.data(), s.size()); }
  std::size_t operator()(const std::string& s) const noexcept {
    return (*this)(std::string_view(s));
  }
  std::size_t operator()(const Str& s) const noexcept { return (*this)(s.view()); }
  std::size_t operator()(const char* s) const noexcept { return (*this)(std::string_view(s)); }
  std::size_t operator()(std::u16string_view s) const noexcept {
    return bytes(s.data(), s.size() * sizeof(char16_t));
  }
  template <std::integral I>
  std::size_t operator()(I v) const noexcept {
    const std::uint64_t x = static_cast<std::uint64_t>(v);
    return bytes(&x, sizeof x);
  }

 private:
  std::uint64_t k0_;
  std::uint64_t k1_;
};

// Transparent equality to go with KeyedHash.
struct TransparentEq {
  using is_transparent = void;
  template <class A, class B>
  bool operator()(const A& a, const B& b) const noexcept {
    return view_of(a) == view_of(b);
  }

 private:
  static std::string_view view_of(const Str& s) noexcept { return s.view(); }
  static std::string_view view_of(std::string_view s) noexcept { return s; }
  static std::string_view view_of(const std::string& s) noexcept { return s; }
  static std::string_view view_of(const char* s) noexcept { return s; }
  template <class T>
  static const T& view_of(const T& v) noexcept {
    return v;
  }
};

}  // namespace velk::base
