#include "fs/paths.hpp"

#include <fmt/format.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "velk/base/keyed_hash.hpp"

namespace velk::platform::fs::detail {

std::expected<void, IoError> check_path(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) {
    return std::unexpected(
        IoError::of(IoError::Kind::InvalidInput, "The path contains a NUL byte."));
  }
  return {};
}

std::expected<Target, IoError> split_target(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(at, end - at);
    // Repeated separators give empty parts; "." counts only at the start.
    if (!part.empty() && (part != "." || (parts.empty() && !rooted && at == 0))) {
      parts.push_back(part);
    }
    at = end + 1;
  }
  if (parts.empty() || parts.back() == "." || parts.back() == "..") {
    return std::unexpected(
        IoError::of(IoError::Kind::InvalidInput, fmt::format("Not a file path: {}", path)));
  }
  Target target{.folder = rooted ? "/" : "", .name = std::string(parts.back())};
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (!target.folder.empty() && target.folder.back() != '/') target.folder += '/';
    target.folder += parts[i];
  }
  if (target.folder.empty()) target.folder = ".";
  return target;
}

std::string join(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

namespace {

struct NameKeys {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
  bool drawn = false;
};

void draw(NameKeys& keys) {
  std::uint64_t words[2] = {0, 0};
  std::size_t got = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(words);
  while (got < sizeof words) {
    const ssize_t n = ::getrandom(bytes + got, sizeof words - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      // Without the random source the names still differ per call (the
      // counter advances); they are only less unpredictable.
      words[0] ^= static_cast<std::uint64_t>(::getpid()) << 32;
      words[1] ^= reinterpret_cast<std::uintptr_t>(&keys);
      break;
    }
  }
  keys = {.k0 = words[0], .k1 = words[1], .drawn = true};
}

}  // namespace

std::uint64_t next_name_bits() {
  thread_local NameKeys keys;
  if (!keys.drawn) draw(keys);
  const std::uint64_t pid = static_cast<std::uint64_t>(::getpid());
  const std::uint64_t bits = base::siphash13(keys.k0, keys.k1, &pid, sizeof pid);
  ++keys.k0;
  return bits;
}

std::string temp_file_path(const Target& target) {
  return join(target.folder,
              fmt::format(".{}.velk-{}-{:016x}.tmp", target.name, ::getpid(), next_name_bits()));
}

}  // namespace velk::platform::fs::detail
