#include "support/engine_process.hpp"

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

extern char** environ;

namespace velk::engine::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

void writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("write to the engine failed");
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Waits until `fd` is readable or the deadline passes.
bool readable(int fd, Clock::time_point deadline) {
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
    const int r = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

std::string typeOf(const boost::json::object& message) {
  const auto* type = message.if_contains("type");
  return type != nullptr && type->is_string() ? std::string(type->as_string()) : std::string();
}

}  // namespace

std::string programPath(std::string_view name) {
  if (const char* dir = std::getenv("VELK_BINARY_DIR"); dir != nullptr && *dir != '\0') {
    return (fs::path(dir) / "engine" / name).string();
  }
  return (fs::path(VELK_ENGINE_BUILD_DIR) / name).string();
}

EngineProcess::EngineProcess(SpawnOptions options) {
  int control[2] = {-1, -1};
  int stream[2] = {-1, -1};
  int crash[2] = {-1, -1};
  int errors[2] = {-1, -1};
  if (options.control && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control) != 0) {
    fail("socketpair");
  }
  if (options.stream && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, stream) != 0) {
    fail("socketpair");
  }
  if (options.crash && ::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, crash) != 0) {
    fail("socketpair");
  }
  if (::pipe2(errors, O_CLOEXEC) != 0) fail("pipe");

  // Everything the child needs is built before fork: after it only
  // async-signal-safe calls are allowed.
  std::vector<std::string> argStore;
  argStore.push_back(options.program);
  for (auto& a : options.args) argStore.push_back(a);
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envStore;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry(*e);
    const auto name = entry.substr(0, entry.find('='));
    bool drop = false;
    for (auto& u : options.unsetEnv) drop = drop || name == u;
    for (auto& [k, v] : options.setEnv) drop = drop || name == k;
    if (!drop) envStore.emplace_back(entry);
  }
  for (auto& [k, v] : options.setEnv) envStore.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Child ends and their target descriptors.
  const std::array<std::pair<int, int>, 5> moves = {
      {{control[1], 3}, {stream[1], 4}, {crash[1], 5}, {options.consentFd, 6}, {errors[1], 2}}};
  pid_ = ::fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    // Lift every source above the targets first, so no dup2 clobbers one.
    int lifted[5];
    for (std::size_t i = 0; i < moves.size(); ++i) {
      lifted[i] = moves[i].first < 0 ? -1 : ::fcntl(moves[i].first, F_DUPFD_CLOEXEC, 64);
    }
    for (int fd = 3; fd <= 6; ++fd) ::close(fd);
    for (std::size_t i = 0; i < moves.size(); ++i) {
      if (lifted[i] >= 0) ::dup2(lifted[i], moves[i].second);  // dup2 clears close-on-exec
    }
    ::execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  auto closeFd = [](int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  };
  closeFd(control[1]);
  closeFd(stream[1]);
  closeFd(crash[1]);
  closeFd(errors[1]);
  control_ = control[0];
  stream_ = stream[0];
  crash_ = crash[0];
  stderr_ = errors[0];
}

EngineProcess::~EngineProcess() {
  if (!exit_) wait(1ms);
  for (int fd : {control_, stream_, crash_, stderr_}) {
    if (fd >= 0) ::close(fd);
  }
  if (!folder_.empty()) {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
}

void EngineProcess::sendFrame(std::string_view payload) {
  const auto n = static_cast<std::uint32_t>(payload.size());
  const char header[4] = {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                          static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
  std::string frame(header, 4);
  frame.append(payload);
  writeAll(control_, frame.data(), frame.size());
}

std::int64_t EngineProcess::send(std::string_view type, boost::json::object fields) {
  const std::int64_t id = nextId_++;
  boost::json::object command;
  command["type"] = type;
  command["id"] = id;
  for (auto& [k, v] : fields) command[k] = v;
  sendFrame(boost::json::serialize(command));
  return id;
}

bool EngineProcess::readFrame(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    if (pending_.size() >= 4) {
      const auto* b = reinterpret_cast<const unsigned char*>(pending_.data());
      const std::uint32_t n = b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t{b[3]} << 24);
      if (pending_.size() >= 4 + std::size_t{n}) {
        const std::string payload = pending_.substr(4, n);
        pending_.erase(0, 4 + std::size_t{n});
        boost::json::value parsed = boost::json::parse(payload);
        queue_.push_back(parsed.as_object());
        seen_.push_back(parsed.as_object());
        return true;
      }
    }
    if (control_ < 0 || !readable(control_, deadline)) return false;
    char chunk[65536];
    const ssize_t got = ::recv(control_, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    pending_.append(chunk, static_cast<std::size_t>(got));
  }
}

std::optional<boost::json::object> EngineProcess::next(std::chrono::milliseconds timeout) {
  if (queue_.empty() && !readFrame(timeout)) return std::nullopt;
  auto message = std::move(queue_.front());
  queue_.pop_front();
  return message;
}

std::optional<boost::json::object> EngineProcess::take(
    const std::function<bool(const boost::json::object&)>& wanted,
    std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (wanted(*it)) {
        auto message = std::move(*it);
        queue_.erase(it);
        return message;
      }
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || !readFrame(left)) return std::nullopt;
  }
}

std::optional<boost::json::object> EngineProcess::await(std::string_view type,
                                                        std::chrono::milliseconds timeout) {
  return take([&](const boost::json::object& m) { return typeOf(m) == type; }, timeout);
}

std::optional<boost::json::object> EngineProcess::reply(std::int64_t id,
                                                        std::chrono::milliseconds timeout) {
  return take(
      [&](const boost::json::object& m) {
        const auto* got = m.if_contains("id");
        return typeOf(m) == "reply" && got != nullptr && got->is_int64() && got->as_int64() == id;
      },
      timeout);
}

boost::json::value EngineProcess::call(std::string_view type, boost::json::object fields,
                                       std::chrono::milliseconds timeout) {
  const auto id = send(type, std::move(fields));
  auto answer = reply(id, timeout);
  if (!answer) throw std::runtime_error("no reply to \"" + std::string(type) + "\"");
  return answer->at("error");
}

boost::json::value EngineProcess::init(std::int64_t protocol) {
  if (folder_.empty()) {
    std::random_device random;
    folder_ =
        (fs::temp_directory_path() / ("velk-engine-test-" + std::to_string(random()))).string();
    fs::create_directories(fs::path(folder_) / "out");
  }
  return call("init", {{"protocol", protocol},
                       {"outputDir", folder_ + "/out"},
                       {"cacheDir", folder_ + "/cache"},
                       {"tickRate", 30}});
}

void EngineProcess::closeControl() {
  if (control_ >= 0) ::close(control_);
  control_ = -1;
}

std::string EngineProcess::readStream(std::size_t n, std::chrono::milliseconds timeout) {
  std::string out;
  if (stream_ < 0 || !readable(stream_, Clock::now() + timeout)) return out;
  out.resize(n);
  const ssize_t got = ::recv(stream_, out.data(), n, 0);
  out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return out;
}

std::optional<std::string> EngineProcess::streamRecord(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    if (streamPending_.size() >= 4) {
      const auto* b = reinterpret_cast<const unsigned char*>(streamPending_.data());
      const std::uint32_t n = b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t{b[3]} << 24);
      if (streamPending_.size() >= 4 + std::size_t{n}) {
        std::string record = streamPending_.substr(4, n);
        streamPending_.erase(0, 4 + std::size_t{n});
        return record;
      }
    }
    if (stream_ < 0 || !readable(stream_, deadline)) return std::nullopt;
    char chunk[65536];
    const ssize_t got = ::recv(stream_, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    streamPending_.append(chunk, static_cast<std::size_t>(got));
  }
}

std::optional<std::string> EngineProcess::datagram(std::chrono::milliseconds timeout) {
  if (crash_ < 0 || !readable(crash_, Clock::now() + timeout)) return std::nullopt;
  std::string out(8192, '\0');
  const ssize_t got = ::recv(crash_, out.data(), out.size(), MSG_DONTWAIT);
  if (got < 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(got));
  return out;
}

Exit EngineProcess::wait(std::chrono::milliseconds timeout) {
  if (exit_) return *exit_;
  const auto deadline = Clock::now() + timeout;
  Exit result;
  int status = 0;
  while (true) {
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) break;
    if (Clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      result.timedOut = true;
      break;
    }
    // Drain standard error meanwhile so a chatty child never blocks on it.
    if (readable(stderr_, std::min(deadline, Clock::now() + 5ms))) {
      char chunk[4096];
      const ssize_t got = ::read(stderr_, chunk, sizeof chunk);
      if (got > 0) errors_.append(chunk, static_cast<std::size_t>(got));
    }
  }
  if (WIFEXITED(status)) {
    result.exited = true;
    result.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  exit_ = result;
  return result;
}

std::string EngineProcess::errors() {
  if (exit_) {
    char chunk[4096];
    while (true) {
      const ssize_t got = ::read(stderr_, chunk, sizeof chunk);
      if (got <= 0) break;
      errors_.append(chunk, static_cast<std::size_t>(got));
    }
  }
  return errors_;
}

ConsentBlock::ConsentBlock() {
  std::random_device random;
  const std::string name = "/velk-test-consent-" + std::to_string(random());
  block_ = velk_consent_create(name.c_str(), &fd_);
}

ConsentBlock::~ConsentBlock() {
  velk_consent_close(block_);
  if (fd_ >= 0) ::close(fd_);
}

void ConsentBlock::publish(std::string_view generation32) {
  if (generation32.size() != 32) throw std::invalid_argument("a generation has 32 bytes");
  velk_consent_publish(block_, generation32.data());
}

void ConsentBlock::withdraw() { velk_consent_publish(block_, nullptr); }

std::string buildIdOf(const std::string& path) {
  // Reads only the headers and the note sections: test programs are large.
  std::ifstream in(path, std::ios::binary);
  const auto readAt = [&in](std::size_t offset, void* out, std::size_t size) {
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(static_cast<char*>(out), static_cast<std::streamsize>(size));
    return static_cast<std::size_t>(in.gcount()) == size;
  };
  Elf64_Ehdr header;
  if (!readAt(0, &header, sizeof header)) return {};
  for (int i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr section;
    if (!readAt(header.e_shoff + std::size_t(i) * header.e_shentsize, &section, sizeof section)) {
      return {};
    }
    if (section.sh_type != SHT_NOTE) continue;
    std::string notes(section.sh_size, '\0');
    if (!readAt(section.sh_offset, notes.data(), notes.size())) return {};
    std::size_t at = 0;
    while (at + sizeof(Elf64_Nhdr) <= notes.size()) {
      Elf64_Nhdr note;
      std::memcpy(&note, notes.data() + at, sizeof note);
      const std::size_t name = at + sizeof note;
      const std::size_t desc = name + ((note.n_namesz + 3) & ~3u);
      if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 &&
          std::memcmp(notes.data() + name, "GNU", 4) == 0) {
        static constexpr char kHex[] = "0123456789abcdef";
        std::string hex;
        for (std::size_t k = 0; k < 16; ++k) {
          const auto byte = k < note.n_descsz ? static_cast<unsigned char>(notes[desc + k]) : 0;
          hex += kHex[byte >> 4];
          hex += kHex[byte & 0xF];
        }
        return hex;
      }
      at = desc + ((note.n_descsz + 3) & ~3u);
    }
  }
  return {};
}

}  // namespace velk::engine::testing
