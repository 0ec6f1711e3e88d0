#include <gtest/gtest.h>

#include <velk/engine_protocol/stream.hpp>

namespace st = velk::engine_protocol::stream;

namespace {

std::vector<std::uint8_t> record_with(std::size_t offset, std::uint64_t v) {
  std::vector<std::uint8_t> r(offset + 8, 0xEE);
  for (std::size_t i = 0; i < 8; ++i) r[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
  return r;
}

}  // namespace

TEST(IntegerAt, ReadsLittleEndianUpToTheSafeLimit) {
  struct Case {
    std::uint64_t v;
    bool ok;
  };
  const Case cases[] = {{0, true},
                        {1, true},
                        {0x0102030405060708ULL & 0x1FFFFFFFFFFFFFULL, true},
                        {9007199254740991ULL, true},
                        {9007199254740992ULL, false},
                        {~0ULL, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    auto rec = record_with(8, c.v);
    auto r = st::integer_at(rec, 8);
    if (c.ok) {
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(*r, c.v);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), "integer at byte 8 is above 2^53 - 1");
    }
  }
}
