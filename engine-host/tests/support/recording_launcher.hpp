#pragma once
// Test support: a launcher around the real one that records, per run, the
// command frames the host writes to the engine, so tests can see what each
// engine run was told and in which order.

#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <velk/engine_host/transport.hpp>

namespace velk::engine_host::testing {

struct Recorded {
  std::mutex lock;
  // One list of command payloads (the JSON text) per launch, in order.
  std::vector<std::vector<std::string>> runs;
  std::vector<std::uint32_t> pids;

  std::vector<std::string> run(std::size_t i);
  // The "type" of each command of run `i`.
  std::vector<std::string> types(std::size_t i);
  std::size_t count();
};

class RecordingLauncher : public transport::Launcher {
 public:
  RecordingLauncher(std::shared_ptr<transport::Launcher> real, std::shared_ptr<Recorded> recorded)
      : real_(std::move(real)), recorded_(std::move(recorded)) {}

  std::expected<transport::Launched, transport::IoError> launch() override;
  std::expected<transport::Launched, transport::IoError> launch_background() override {
    return launch();
  }
  std::expected<transport::Launched, transport::IoError> launch_print() override {
    return launch();
  }
  void finish_logs(transport::Deadline deadline) override { real_->finish_logs(deadline); }

 private:
  std::shared_ptr<transport::Launcher> real_;
  std::shared_ptr<Recorded> recorded_;
};

// The velk-engine of this build, and the scripted fake engine.
std::string engine_path();
std::string fake_engine_path();
std::shared_ptr<transport::EngineCommand> fake_engine(const std::string& script);
std::shared_ptr<transport::EngineCommand> real_engine();

}  // namespace velk::engine_host::testing
