#include "velk/platform/fs/log.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <optional>
#include <string>

#include "fs/paths.hpp"
#include "velk/base/try.hpp"
#include "velk/platform/fs/write.hpp"

namespace velk::platform::fs {

std::expected<LogFile, IoError> LogFile::open(const std::string& path) {
  VELK_TRY_VOID(detail::check_path(path));
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    VELK_TRY_VOID(create_folder_all(path.substr(0, slash)));
  }
  LogFile log;
  log.file_.reset(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!log.file_) return std::unexpected(IoError::last_os());
  struct stat st {};
  if (::fstat(log.file_.get(), &st) != 0) return std::unexpected(IoError::last_os());
  log.size_ = static_cast<std::uint64_t>(st.st_size);
  return log;
}

std::expected<void, IoError> LogFile::append_line(std::string_view line) {
  static const char newline = '\n';
  iovec parts[2] = {{const_cast<char*>(line.data()), line.size()},
                    {const_cast<char*>(&newline), 1}};
  std::size_t left = line.size() + 1;
  int first = 0;
  while (left > 0) {
    const ssize_t n = ::writev(file_.get(), parts + first, 2 - first);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::last_os());
    }
    if (n == 0) {
      return std::unexpected(
          IoError::of(IoError::Kind::WriteZero, "The log file took no more bytes."));
    }
    std::size_t done = static_cast<std::size_t>(n);
    left -= done;
    while (done > 0) {
      const std::size_t part = std::min(done, parts[first].iov_len);
      parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + part;
      parts[first].iov_len -= part;
      done -= part;
      if (parts[first].iov_len == 0) ++first;
    }
  }
  size_ += line.size() + 1;
  return {};
}

// The bounded line queue between the producers and the writer thread.
struct LogWriter::Queue {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::string> lines;
  bool senders_gone = false;   // closed: the thread drains and ends
  bool receiver_gone = false;  // the thread has ended

  bool try_push(std::string_view line) {
    {
      std::lock_guard lock(mutex);
      if (senders_gone || receiver_gone || lines.size() >= kQueueLines) return false;
      lines.emplace_back(line);
    }
    ready.notify_one();
    return true;
  }

  std::optional<std::string> pop() {
    std::unique_lock lock(mutex);
    ready.wait(lock, [&] { return senders_gone || !lines.empty(); });
    if (lines.empty()) return std::nullopt;
    std::string line = std::move(lines.front());
    lines.pop_front();
    return line;
  }

  void close_senders() {
    {
      std::lock_guard lock(mutex);
      senders_gone = true;
    }
    ready.notify_all();
  }
};

struct LogWriter::Done {
  std::mutex mutex;
  std::condition_variable signal;
  bool done = false;
};

namespace {

struct Thread {
  std::shared_ptr<LogWriter::Queue> queue;
  std::string path;
  std::uint64_t limit;
  LogFile file;
  LogWriter::FailureHandler on_failure;
  std::shared_ptr<LogWriter::Done> done;
  std::shared_ptr<std::atomic<std::uint64_t>> dropped;

  void fail(const IoError& error) {
    if (on_failure) on_failure(error);
  }

  void write_line(std::string_view line) {
    if (!file.is_open()) {
      auto opened = LogFile::open(path);
      if (!opened) return fail(opened.error());
      file = std::move(*opened);
    }
    if (file.size() > 0 && file.size() + line.size() + 1 > limit) {
      file.close();
      if (::rename(path.c_str(), (path + ".1").c_str()) != 0) return fail(IoError::last_os());
      auto reopened = LogFile::open(path);
      if (!reopened) return fail(reopened.error());
      file = std::move(*reopened);
    }
    if (auto written = file.append_line(line); !written) {
      file.close();
      fail(written.error());
    }
  }

  void report_dropped() {
    const std::uint64_t lost = dropped->exchange(0);
    if (lost != 0) write_line(std::to_string(lost) + " log lines dropped");
  }

  void run() {
    while (auto line = queue->pop()) {
      report_dropped();
      write_line(*line);
    }
    {
      std::lock_guard lock(queue->mutex);
      queue->receiver_gone = true;
    }
    report_dropped();
    file.close();
    {
      std::lock_guard lock(done->mutex);
      done->done = true;
    }
    done->signal.notify_all();
  }
};

}  // namespace

std::expected<std::shared_ptr<LogWriter>, IoError> LogWriter::start(std::string path,
                                                                    std::uint64_t limit,
                                                                    FailureHandler on_failure) {
  auto writer = std::make_shared<LogWriter>(Key{});
  writer->sender_ = std::make_shared<Queue>();
  writer->done_ = std::make_shared<Done>();
  writer->dropped_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  auto body = std::make_unique<Thread>(Thread{.queue = writer->sender_,
                                              .path = std::move(path),
                                              .limit = limit,
                                              .file = {},
                                              .on_failure = std::move(on_failure),
                                              .done = writer->done_,
                                              .dropped = writer->dropped_});
  try {
    writer->thread_ = std::thread([body = std::move(body)] {
      ::pthread_setname_np(::pthread_self(), "log writer");
      body->run();
    });
  } catch (const std::system_error& e) {
    return std::unexpected(IoError::os(e.code().value()));
  }
  return writer;
}

LogWriter::~LogWriter() {
  // Dropped without close: the thread drains the queue on its own.
  if (sender_) sender_->close_senders();
  if (thread_.joinable()) thread_.detach();
}

void LogWriter::write(std::string_view line) {
  std::lock_guard lock(sender_lock_);
  if (!sender_ || !sender_->try_push(line)) dropped_->fetch_add(1, std::memory_order_relaxed);
}

void LogWriter::close(std::chrono::steady_clock::time_point deadline) {
  {
    std::lock_guard lock(sender_lock_);
    if (sender_) sender_->close_senders();
    sender_.reset();
  }
  std::thread thread;
  std::shared_ptr<Done> done;
  {
    std::lock_guard lock(thread_lock_);
    thread = std::move(thread_);
    done = std::move(done_);
  }
  if (!thread.joinable() || !done) return;
  bool finished = false;
  {
    std::unique_lock lock(done->mutex);
    finished = done->signal.wait_until(lock, deadline, [&] { return done->done; });
  }
  if (finished) {
    thread.join();
  } else {
    thread.detach();
  }
}

}  // namespace velk::platform::fs
