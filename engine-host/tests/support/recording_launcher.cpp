#include "support/recording_launcher.hpp"

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace velk::engine_host::testing {
namespace {

// Writes through to the real channel and keeps the payload of each frame.
class RecordingStream final : public transport::Stream {
 public:
  RecordingStream(std::unique_ptr<transport::Stream> real, std::shared_ptr<Recorded> recorded,
                  std::size_t run)
      : real_(std::move(real)), recorded_(std::move(recorded)), run_(run) {}
  std::expected<std::size_t, transport::IoError> read(std::span<std::byte> buffer) override {
    return real_->read(buffer);
  }
  std::expected<void, transport::IoError> write_all(std::span<const std::byte> buffer) override {
    if (buffer.size() >= 4) {
      std::lock_guard guard(recorded_->lock);
      recorded_->runs[run_].emplace_back(reinterpret_cast<const char*>(buffer.data()) + 4,
                                         buffer.size() - 4);
    }
    return real_->write_all(buffer);
  }
  std::expected<void, transport::IoError> set_read_timeout(
      std::optional<std::chrono::nanoseconds> timeout) override {
    return real_->set_read_timeout(timeout);
  }
  std::expected<std::unique_ptr<transport::Stream>, transport::IoError> try_clone_stream()
      const override {
    auto copy = real_->try_clone_stream();
    if (!copy) return std::unexpected(copy.error());
    return std::make_unique<RecordingStream>(std::move(*copy), recorded_, run_);
  }
  std::expected<void, transport::IoError> shutdown() override { return real_->shutdown(); }

 private:
  std::unique_ptr<transport::Stream> real_;
  std::shared_ptr<Recorded> recorded_;
  std::size_t run_;
};

std::string type_of(const std::string& payload) {
  const std::string needle = "\"type\":\"";
  const auto at = payload.find(needle);
  if (at == std::string::npos) return {};
  const auto start = at + needle.size();
  return payload.substr(start, payload.find('"', start) - start);
}

std::string build_dir() {
  if (const char* dir = std::getenv("VELK_BINARY_DIR"); dir != nullptr && *dir != '\0') {
    return dir;
  }
  return VELK_TEST_BINARY_DIR;
}

}  // namespace

std::vector<std::string> Recorded::run(std::size_t i) {
  std::lock_guard guard(lock);
  return i < runs.size() ? runs[i] : std::vector<std::string>{};
}

std::vector<std::string> Recorded::types(std::size_t i) {
  std::vector<std::string> out;
  for (const auto& payload : run(i)) out.push_back(type_of(payload));
  return out;
}

std::size_t Recorded::count() {
  std::lock_guard guard(lock);
  return runs.size();
}

std::expected<transport::Launched, transport::IoError> RecordingLauncher::launch() {
  auto launched = real_->launch();
  if (!launched) return launched;
  std::size_t run = 0;
  {
    std::lock_guard guard(recorded_->lock);
    run = recorded_->runs.size();
    recorded_->runs.emplace_back();
    recorded_->pids.push_back(launched->child->id());
  }
  launched->transport.control =
      std::make_unique<RecordingStream>(std::move(launched->transport.control), recorded_, run);
  return launched;
}

std::string engine_path() {
  return (std::filesystem::path(build_dir()) / "engine" / "velk-engine").string();
}

std::string fake_engine_path() {
  return (std::filesystem::path(build_dir()) / "engine-host" / "velk_engine_host_fake_engine")
      .string();
}

std::shared_ptr<transport::EngineCommand> fake_engine(const std::string& script) {
  return std::make_shared<transport::EngineCommand>(
      fake_engine_path(), std::vector<std::string>{script},
      std::vector<std::pair<std::string, std::string>>{}, std::nullopt);
}

std::shared_ptr<transport::EngineCommand> real_engine() {
  return std::make_shared<transport::EngineCommand>(
      engine_path(), std::vector<std::string>{},
      std::vector<std::pair<std::string, std::string>>{{"VELK_HIDDEN", "1"}}, std::nullopt);
}

}  // namespace velk::engine_host::testing
