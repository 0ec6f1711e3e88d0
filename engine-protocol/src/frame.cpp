#include <fmt/format.h>

#include <cstring>
#include <velk/engine_protocol/frame.hpp>

namespace velk::engine_protocol::frame {

namespace {

std::uint32_t read_u32le(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

std::string FrameTooLong::message() const {
  return fmt::format("A frame of {} bytes is longer than {}.", length, kFrameLimit);
}

std::expected<std::vector<Bytes>, FrameTooLong> FrameReader::push(
    std::span<const std::uint8_t> bytes) {
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  std::vector<Bytes> frames;
  std::size_t cursor = 0;
  while (buffer_.size() - cursor >= 4) {
    std::uint32_t n = read_u32le(buffer_.data() + cursor);
    if (n > kFrameLimit) return std::unexpected(FrameTooLong{n});
    if (buffer_.size() - cursor - 4 < n) break;
    auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(cursor + 4);
    frames.emplace_back(begin, begin + n);
    cursor += 4 + static_cast<std::size_t>(n);
  }
  // Compact once, after every complete frame is taken.
  if (cursor == buffer_.size()) {
    buffer_.clear();
  } else if (cursor > 0) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(cursor));
  }
  return frames;
}

std::expected<std::vector<Bytes>, FrameTooLong> FrameReader::push(std::string_view bytes) {
  return push(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                            bytes.size()));
}

std::expected<Bytes, FrameTooLong> frame(std::string_view payload) {
  if (payload.size() > kFrameLimit) return std::unexpected(FrameTooLong{payload.size()});
  Bytes out(4 + payload.size());
  auto n = static_cast<std::uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i)
    out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
  if (!payload.empty()) std::memcpy(out.data() + 4, payload.data(), payload.size());
  return out;
}

}  // namespace velk::engine_protocol::frame
