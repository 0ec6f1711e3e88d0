#include "velk/base/keyed_hash.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

using velk::Str;
using velk::base::KeyedHash;
using velk::base::siphash13;

TEST(KeyedHash, SipHashMatchesThePublishedVectors) {
  // The SipHash-2-4 vectors of its authors (key 00 01 .. 0f, message 00 01 ..);
  // SipHash-1-3 runs the same rounds, fewer of them.
  const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
  std::vector<unsigned char> msg;
  for (int i = 0; i < 16; ++i) msg.push_back(static_cast<unsigned char>(i));
  EXPECT_EQ(velk::base::siphash(2, 4, k0, k1, msg.data(), 0), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ(velk::base::siphash(2, 4, k0, k1, msg.data(), 15), 0xa129ca6149be45e5ULL);
  EXPECT_EQ(siphash13(k0, k1, msg.data(), 15), velk::base::siphash(1, 3, k0, k1, msg.data(), 15));
  EXPECT_NE(siphash13(k0, k1, msg.data(), 15), siphash13(k0, k1, msg.data(), 14));
}

TEST(KeyedHash, EachHasherHasItsOwnKeys) {
  KeyedHash a, b;
  EXPECT_NE(a("track"), b("track"));
  EXPECT_EQ(a("track"), a(std::string("track")));
  EXPECT_EQ(a("track"), a(Str::from("track")));
}

TEST(KeyedHash, TransparentLookupFindsStrKeysByView) {
  std::unordered_map<Str, int, KeyedHash, velk::base::TransparentEq> m;
  m.emplace(Str::from("a.1"), 1);
  auto it = m.find(std::string_view("a.1"));
  ASSERT_NE(it, m.end());
  EXPECT_EQ(it->second, 1);
}
