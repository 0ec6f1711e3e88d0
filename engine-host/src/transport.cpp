#include "velk/engine_host/transport.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <velk/base/utf8.hpp>
#include <velk/platform/engine/spawn.hpp>

namespace velk::engine_host::transport {
namespace {

namespace pe = platform::engine;
constexpr std::size_t kLineLimit = 4096;

class ChannelStream final : public Stream {
 public:
  explicit ChannelStream(pe::Channel channel) : channel_(std::move(channel)) {}
  std::expected<std::size_t, IoError> read(std::span<std::byte> buffer) override {
    return channel_.read(buffer);
  }
  std::expected<void, IoError> write_all(std::span<const std::byte> buffer) override {
    return channel_.write_all(buffer);
  }
  std::expected<void, IoError> set_read_timeout(
      std::optional<std::chrono::nanoseconds> timeout) override {
    return channel_.set_read_timeout(timeout);
  }
  std::expected<std::unique_ptr<Stream>, IoError> try_clone_stream() const override {
    auto copy = channel_.try_clone_stream();
    if (!copy) return std::unexpected(copy.error());
    return std::make_unique<ChannelStream>(std::move(*copy));
  }
  std::expected<void, IoError> shutdown() override { return channel_.shutdown(); }

 private:
  pe::Channel channel_;
};

class ProcessChild final : public EngineChild {
 public:
  explicit ProcessChild(pe::EngineProcess process) : process_(std::move(process)) {}
  std::expected<void, IoError> kill() override { return process_.kill(); }
  std::expected<std::optional<ProcessExit>, IoError> try_wait() override {
    return process_.try_wait();
  }
  std::optional<engine_protocol::messages::Crash> crash_report() override {
    const auto text = process_.crash_report();
    if (!text) return std::nullopt;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text->data());
    return engine_protocol::messages::crash_from_datagram({bytes, text->size()});
  }
  std::uint32_t id() const override { return process_.id(); }
  std::optional<ThreadMeasure> main_thread() const override { return process_.main_thread(); }
  std::expected<void, IoError> set_background(bool background) override {
    return process_.set_background(background);
  }

 private:
  pe::EngineProcess process_;
};

}  // namespace

std::unique_ptr<Stream> stream_of(pe::Channel channel) {
  return std::make_unique<ChannelStream>(std::move(channel));
}

std::string log_line(std::span<const std::uint8_t> bytes) {
  std::string text = base::utf8::decode_lossy(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (text.size() > kLineLimit) text.resize(base::utf8::floor_char_boundary(text, kLineLimit));
  return text;
}

void read_log_lines(int fd, const LogSink& sink) {
  std::vector<std::uint8_t> line;
  line.reserve(kLineLimit);
  std::vector<std::uint8_t> chunk(8192);
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      const std::uint8_t byte = chunk[static_cast<std::size_t>(i)];
      if (byte == '\n') {
        sink(log_line(line));
        line.clear();
      } else if (line.size() < kLineLimit) {
        line.push_back(byte);
      }
    }
  }
  if (!line.empty()) sink(log_line(line));
}

EngineCommand::EngineCommand(std::string program, std::vector<std::string> args,
                             std::vector<std::pair<std::string, std::string>> env,
                             std::optional<LogSink> log_sink)
    : program_(std::move(program)),
      args_(std::move(args)),
      env_(std::move(env)),
      log_threads_(std::make_shared<Shared>()),
      log_sink_(std::move(log_sink)) {}

EngineCommand EngineCommand::clone_with(std::vector<std::string> args) const {
  EngineCommand copy = *this;
  copy.args_ = std::move(args);
  return copy;
}

std::expected<Launched, IoError> EngineCommand::launch() {
  platform::process::Command command(program_);
  command.args(args_);
  for (const auto& [name, value] : env_) command.env(name, value);
  command.set_stdin(platform::process::Stdio::Null);
  const auto out = log_sink_ ? platform::process::Stdio::Pipe : platform::process::Stdio::Inherit;
  command.set_stdout(out);
  command.set_stderr(out);
  auto spawned = pe::sys::spawn(std::move(command), std::nullopt);
  if (!spawned) return std::unexpected(spawned.error());
  if (log_sink_) {
    auto& child = spawned->process.child();
    std::lock_guard guard(log_threads_->lock);
    auto& threads = log_threads_->threads;
    std::erase_if(threads, [](LogThread& t) {
      if (!t.finished->load()) return false;
      t.thread.join();
      return true;
    });
    for (platform::UniqueFd* pipe : {&child.stdout_pipe(), &child.stderr_pipe()}) {
      if (!pipe->valid()) continue;
      auto finished = std::make_shared<std::atomic<bool>>(false);
      std::thread reader([fd = std::move(*pipe), sink = *log_sink_, finished]() mutable {
        read_log_lines(fd.get(), sink);
        fd.reset();
        finished->store(true);
      });
      threads.push_back(LogThread{std::move(reader), std::move(finished)});
    }
  }
  return Launched{Transport{std::make_unique<ChannelStream>(std::move(spawned->control)),
                            std::make_unique<ChannelStream>(std::move(spawned->stream))},
                  std::make_unique<ProcessChild>(std::move(spawned->process))};
}

std::expected<Launched, IoError> EngineCommand::launch_print() {
  std::vector<std::string> args;
  for (const auto& a : args_) {
    if (a != "--background") args.push_back(a);
  }
  if (std::ranges::find(args, "--print") == args.end()) args.emplace_back("--print");
  return clone_with(std::move(args)).launch();
}

std::expected<Launched, IoError> EngineCommand::launch_background() {
  std::vector<std::string> args = args_;
  if (std::ranges::find(args, "--background") == args.end()) args.emplace_back("--background");
  return clone_with(std::move(args)).launch();
}

void EngineCommand::finish_logs(Deadline deadline) {
  std::vector<LogThread> threads;
  {
    std::lock_guard guard(log_threads_->lock);
    threads.swap(log_threads_->threads);
  }
  for (auto& t : threads) {
    while (!t.finished->load() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (t.finished->load()) {
      t.thread.join();
    } else {
      t.thread.detach();
    }
  }
}

std::string engine_program(const std::string& app_dir) {
  if (const char* set = std::getenv("VELK_ENGINE"); set != nullptr && *set != '\0') return set;
  namespace fs = std::filesystem;
  const fs::path beside = fs::path(app_dir) / "velk-engine";
  const fs::path build_tree = fs::path(app_dir) / ".." / "engine" / "velk-engine";
  std::error_code ec;
  if (fs::is_regular_file(beside, ec)) return beside.string();
  if (fs::is_regular_file(build_tree, ec)) return build_tree.lexically_normal().string();
  return beside.string();
}

EngineCommand EngineCommand::for_app(const std::string& app_dir, std::optional<LogSink> log_sink) {
  std::vector<std::string> args;
  if (const char* set = std::getenv("VELK_ENGINE_ARGS"); set != nullptr) {
    std::string_view rest(set);
    while (!rest.empty()) {
      const auto start = rest.find_first_not_of(" \t\n\r\f\v");
      if (start == std::string_view::npos) break;
      rest.remove_prefix(start);
      const auto end = rest.find_first_of(" \t\n\r\f\v");
      args.emplace_back(rest.substr(0, end));
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
  }
  std::vector<std::pair<std::string, std::string>> env;
  if (const char* hidden = std::getenv("VELK_HIDDEN");
      hidden != nullptr && std::string_view(hidden) == "1") {
    env.emplace_back("VELK_HIDDEN", "1");
  }
  return EngineCommand(engine_program(app_dir), std::move(args), std::move(env),
                       std::move(log_sink));
}

}  // namespace velk::engine_host::transport
