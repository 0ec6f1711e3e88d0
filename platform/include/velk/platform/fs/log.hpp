#pragma once
// LogWriter appends text lines to a log file on a thread of its own, so the
// threads producing the lines never wait for the disk. The queue holds 1024
// lines; a line offered when it is full (or after close) is counted instead,
// and the count reaches the file as a notice line before the next line that
// gets through. The file is rotated to "<path>.1" before a line that would
// make it exceed the size limit, so at most two generations exist.
//
// write() may be called from any thread and never blocks; the writer thread
// alone touches the file, so each line is written whole and in queue order.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "velk/platform/io_error.hpp"
#include "velk/platform/unique_fd.hpp"

namespace velk::platform::fs {

// An open log file in append mode with its current size.
class LogFile {
 public:
  LogFile() = default;
  // Creates the folder and its ancestors, opens (or creates) the file for
  // appending without truncating it and reads its size.
  static std::expected<LogFile, IoError> open(const std::string& path);

  bool is_open() const noexcept { return file_.valid(); }
  std::uint64_t size() const noexcept { return size_; }
  // Writes the line and "\n" in one go and adds them to the size.
  std::expected<void, IoError> append_line(std::string_view line);
  void close() noexcept {
    file_.reset();
    size_ = 0;
  }

 private:
  UniqueFd file_;
  std::uint64_t size_ = 0;
};

class LogWriter {
 public:
  using FailureHandler = std::function<void(const IoError&)>;
  static constexpr std::size_t kQueueLines = 1024;

  // Starts the "log writer" thread. The file is opened by the first line.
  static std::expected<std::shared_ptr<LogWriter>, IoError> start(std::string path,
                                                                  std::uint64_t limit,
                                                                  FailureHandler on_failure);
  ~LogWriter();
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // Queues a copy of the line, or counts it as dropped.
  void write(std::string_view line);

  // Stops taking lines and waits until `deadline` for the queued ones to be
  // written; past the deadline the thread is left to finish on its own.
  // Closing twice is harmless.
  void close(std::chrono::steady_clock::time_point deadline);

  struct Queue;
  struct Done;

 private:
  struct Key {
    explicit Key() = default;
  };

 public:
  explicit LogWriter(Key) {}

 private:
  std::mutex sender_lock_;
  std::shared_ptr<Queue> sender_;
  std::mutex thread_lock_;
  std::thread thread_;
  std::shared_ptr<Done> done_;
  std::shared_ptr<std::atomic<std::uint64_t>> dropped_;
};

}  // namespace velk::platform::fs
