#include "velk/engine/core/audio_file_check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace velk::engine::core {

namespace {

// A header of more chunks than this is not one any recorder writes; walking
// it would only spend time.
constexpr int kMaxChunks = 65536;

// A descriptor that closes itself.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads exactly `size` bytes at `offset`, or fails.
bool readAt(int fd, std::uint64_t offset, void* out, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  while (size > 0) {
    const ssize_t n = ::pread(fd, bytes, size, static_cast<off_t>(offset));
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

std::uint32_t le32(const unsigned char* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}
std::uint64_t le64(const unsigned char* p) {
  return std::uint64_t{le32(p)} | std::uint64_t{le32(p + 4)} << 32;
}
std::uint16_t be16(const unsigned char* p) {
  return static_cast<std::uint16_t>(std::uint16_t{p[0]} << 8 | p[1]);
}
std::uint32_t be32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
         std::uint32_t{p[3]};
}

bool is(const unsigned char* p, std::string_view id) { return std::memcmp(p, id.data(), 4) == 0; }

using Problem = std::optional<std::string>;

Problem broken(std::string_view what) {
  return std::string("Its header is damaged: ") + std::string(what) + ".";
}

// The chunks of a RIFF, RF64 or BW64 WAVE file, from byte 12 on.
Problem checkWave(int fd, std::uint64_t fileSize, bool rf64) {
  std::optional<std::uint64_t> ds64Data;
  std::uint64_t at = 12;
  for (int chunks = 0; at + 8 <= fileSize; ++chunks) {
    if (chunks == kMaxChunks) return broken("it holds too many chunks");
    unsigned char head[8];
    if (!readAt(fd, at, head, 8)) return broken("a chunk cannot be read");
    std::uint64_t size = le32(head + 4);
    const std::uint64_t body = at + 8;
    if (rf64 && is(head, "data") && size == 0xFFFFFFFFu) {
      if (!ds64Data) return broken("its data size is missing");
      size = *ds64Data;
    }
    if (size > fileSize - body) return broken("a chunk runs past the end of the file");
    if (rf64 && is(head, "ds64")) {
      unsigned char ds64[28];
      if (size < sizeof ds64 || !readAt(fd, body, ds64, sizeof ds64)) {
        return broken("its 64-bit sizes are cut short");
      }
      ds64Data = le64(ds64 + 8);
      if (le64(ds64) > fileSize || *ds64Data > fileSize) {
        return broken("its 64-bit sizes run past the end of the file");
      }
      if (std::uint64_t{le32(ds64 + 24)} * 12 > size - 28) {
        return broken("its table of sizes runs past its chunk");
      }
    } else if (is(head, "smpl")) {
      unsigned char smpl[36];
      if (size < sizeof smpl || !readAt(fd, body, smpl, sizeof smpl)) {
        return broken("its sampler chunk is cut short");
      }
      if (std::uint64_t{le32(smpl + 28)} * 24 > size - 36) {
        return broken("it claims more loops than its sampler chunk holds");
      }
    } else if (is(head, "cue ")) {
      unsigned char count[4];
      if (size < 4 || !readAt(fd, body, count, 4)) return broken("its cue chunk is cut short");
      if (std::uint64_t{le32(count)} * 24 > size - 4) {
        return broken("it claims more cue points than its cue chunk holds");
      }
    } else if (is(head, "LIST") && size >= 4) {
      // The labels and notes of the cue points: sub-chunks that must stay
      // inside their list.
      std::uint64_t sub = body + 4;
      const std::uint64_t end = body + size;
      for (int subChunks = 0; sub + 8 <= end; ++subChunks) {
        if (subChunks == kMaxChunks) return broken("it holds too many chunks");
        unsigned char subHead[8];
        if (!readAt(fd, sub, subHead, 8)) return broken("a chunk cannot be read");
        const std::uint64_t subSize = le32(subHead + 4);
        if (subSize > end - sub - 8) return broken("a list entry runs past its list");
        sub += 8 + subSize + (subSize & 1);
      }
    }
    at = body + size + (size & 1);
  }
  return std::nullopt;
}

// The chunks of an AIFF or AIFC file, from byte 12 on.
Problem checkAiff(int fd, std::uint64_t fileSize, bool aifc) {
  std::optional<std::uint64_t> frameBytes;  // as COMM claims them
  std::optional<std::uint64_t> soundBytes;  // as SSND holds them
  std::uint64_t at = 12;
  for (int chunks = 0; at + 8 <= fileSize; ++chunks) {
    if (chunks == kMaxChunks) return broken("it holds too many chunks");
    unsigned char head[8];
    if (!readAt(fd, at, head, 8)) return broken("a chunk cannot be read");
    const std::uint64_t size = be32(head + 4);
    const std::uint64_t body = at + 8;
    if (size > fileSize - body) return broken("a chunk runs past the end of the file");
    if (is(head, "COMM")) {
      unsigned char comm[22];
      if (size < 18 || !readAt(fd, body, comm, std::min<std::uint64_t>(size, sizeof comm))) {
        return broken("its common chunk is cut short");
      }
      const bool plain = !aifc || size < 22 || is(comm + 18, "NONE") || is(comm + 18, "twos") ||
                         is(comm + 18, "sowt") || is(comm + 18, "fl32") || is(comm + 18, "FL32");
      if (plain) {
        const std::uint64_t bytes = (std::uint64_t{be16(comm + 6)} + 7) / 8;
        frameBytes = std::uint64_t{be32(comm + 2)} * be16(comm) * bytes;
      }
    } else if (is(head, "SSND")) {
      if (size < 8) return broken("its sound chunk is cut short");
      soundBytes = size - 8;
    } else if (is(head, "MARK")) {
      unsigned char count[2];
      if (size < 2 || !readAt(fd, body, count, 2)) return broken("its marker chunk is cut short");
      // A marker takes at least 8 bytes: its id, position and an empty name.
      if (std::uint64_t{be16(count)} * 8 > size - 2) {
        return broken("it claims more markers than its marker chunk holds");
      }
    }
    at = body + size + (size & 1);
  }
  if (frameBytes && *frameBytes > soundBytes.value_or(0)) {
    return broken("it claims more sample frames than it holds");
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> unreadableAudio(const juce::File& file) {
  const std::string path = file.getFullPathName().toStdString();
  // stat first: a FIFO or a device is never opened at all.
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return "The file does not exist.";
  if (!S_ISREG(info.st_mode)) return "It is not a regular file.";
  // The path may have been swapped since; the open does not wait, and the
  // descriptor's own type decides.
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return "The file cannot be opened.";
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return "It is not a regular file.";
  const auto fileSize = static_cast<std::uint64_t>(info.st_size);
  if (fileSize == 0) return "The file is empty.";

  unsigned char head[12];
  if (fileSize < sizeof head || !readAt(fd.get(), 0, head, sizeof head)) return std::nullopt;
  if ((is(head, "RIFF") || is(head, "RF64") || is(head, "BW64")) && is(head + 8, "WAVE")) {
    return checkWave(fd.get(), fileSize, !is(head, "RIFF"));
  }
  if (is(head, "FORM") && (is(head + 8, "AIFF") || is(head + 8, "AIFC"))) {
    return checkAiff(fd.get(), fileSize, is(head + 8, "AIFC"));
  }
  return std::nullopt;
}

}  // namespace velk::engine::core
