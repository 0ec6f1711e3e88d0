#include "velk/base/rc_string.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "velk/base/str.hpp"

using velk::base::RcString;
using velk::Str;

TEST(RcString, EmptyAllocatesNothingAndReadsAsEmpty) {
  RcString<char16_t> e;
  EXPECT_TRUE(e.empty());
  EXPECT_EQ(e.size(), 0u);
  EXPECT_EQ(e.use_count(), 0u);
  EXPECT_EQ(e.data()[0], u'\0');
  EXPECT_TRUE(RcString<char16_t>::from(u"").empty());
}

TEST(RcString, CopiesShareOneAllocationAndReleaseIt) {
  auto a = RcString<char16_t>::from(u"h\u00e9llo");
  EXPECT_EQ(a.use_count(), 1u);
  {
    auto b = a;
    EXPECT_TRUE(a.same(b));
    EXPECT_EQ(a.use_count(), 2u);
    EXPECT_EQ(b.view(), u"h\u00e9llo");
  }
  EXPECT_EQ(a.use_count(), 1u);
  auto moved = std::move(a);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(moved.use_count(), 1u);
}

TEST(RcString, EqualTextsCompareEqualWithoutSharing) {
  auto a = RcString<char>::from("abc");
  auto b = RcString<char>::from("abc");
  EXPECT_FALSE(a.same(b));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a <=> b, std::strong_ordering::equal);
}

TEST(RcString, OrdersCodeUnitsUnsigned) {
  // U+FFFF sorts after the high surrogate of an astral character in UTF-16,
  // and byte 0xC3 sorts after ASCII in UTF-8.
  auto astral = RcString<char16_t>::from(u"\U0001F600");
  auto bmp_max = RcString<char16_t>::from(u"\uFFFF");
  EXPECT_LT(astral, bmp_max);
  EXPECT_LT(RcString<char>::from("z"), RcString<char>::from("\xC3\xA9"));
  EXPECT_LT(RcString<char>::from("ab"), RcString<char>::from("abc"));
}

TEST(RcString, ConcurrentCopiesKeepTheCountExact) {
  auto shared = RcString<char>::from("shared text");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < 10000; ++i) {
        auto copy = shared;
        ASSERT_EQ(copy.view(), "shared text");
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(shared.use_count(), 1u);
}

TEST(Str, IsNulTerminatedAndFormats) {
  auto s = Str::from("id.7");
  EXPECT_STREQ(s.data(), "id.7");
  EXPECT_EQ(fmt::format("[{}]", s), "[id.7]");
  EXPECT_EQ(s, std::string_view("id.7"));
  EXPECT_EQ(s.to_string(), std::string("id.7"));
  EXPECT_EQ(sizeof(Str), sizeof(void*));
}
