// tools/call throughput of a read-only tool over HTTP, side by side: the
// velk app server and the MCP TypeScript SDK's own Streamable HTTP server
// (bench/ts_server.cjs) serving an equivalent "echo" tool. Each client is an
// MCP session on one keep-alive connection that calls the tool one call
// after another; 1, 8 and 64 clients in turn, a fixed time each. The two
// servers take turns, three runs each, and the median run counts, so that
// load from other programs on the machine falls on both alike. All load goes
// to 127.0.0.1 and every run is bounded in time and count.
//
//   velk_mcp_bench [seconds per run]   (default 2)
// The SDK comes from scripts/install-test-npm.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/echo_tools.hpp"
#include "velk/mcp/http/app_server.hpp"

extern char** environ;

namespace {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxCallsPerRun = 2'000'000;

struct Endpoint {
  std::uint16_t port;
  std::string path;
};

class Client {
 public:
  explicit Client(const Endpoint& e) : endpoint_(e), socket_(io_) {
    socket_.connect({asio::ip::make_address_v4("127.0.0.1"), e.port});
    socket_.set_option(asio::ip::tcp::no_delay(true));
    auto init = post(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{)"
                     R"("protocolVersion":"2025-06-18","capabilities":{},)"
                     R"("clientInfo":{"name":"bench","version":"1"}}})");
    session_ = std::string(init[("mcp-session-id")]);
    post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  }

  bool call(std::uint64_t id) {
    auto res =
        post(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
             R"(,"method":"tools/call","params":{"name":"echo","arguments":{"text":"bench"}}})");
    return res.result_int() == 200 && res.body().find("\"result\"") != std::string::npos &&
           res.body().find("bench") != std::string::npos;
  }

 private:
  bhttp::response<bhttp::string_body> post(std::string body) {
    bhttp::request<bhttp::string_body> req{bhttp::verb::post, endpoint_.path, 11};
    req.set(bhttp::field::host, "127.0.0.1:" + std::to_string(endpoint_.port));
    req.set(bhttp::field::accept, "application/json, text/event-stream");
    req.set(bhttp::field::content_type, "application/json");
    if (!session_.empty()) {
      req.set("mcp-session-id", session_);
      req.set("mcp-protocol-version", "2025-06-18");
    }
    req.body() = std::move(body);
    req.prepare_payload();
    bhttp::write(socket_, req);
    bhttp::response<bhttp::string_body> res;
    bhttp::read(socket_, buffer_, res);
    return res;
  }

  Endpoint endpoint_;
  asio::io_context io_;
  asio::ip::tcp::socket socket_;
  boost::beast::flat_buffer buffer_;
  std::string session_;
};

struct Figures {
  double calls_per_second = 0;
  std::uint64_t calls = 0;
  std::uint64_t failures = 0;
};

Figures load(const Endpoint& e, int clients, std::chrono::milliseconds run_for) {
  std::atomic<std::uint64_t> calls = 0, failures = 0;
  std::atomic<bool> stop = false;
  std::barrier ready(clients + 1);
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i) {
    threads.emplace_back([&] {
      std::optional<Client> c;
      try {
        c.emplace(e);
        for (int w = 0; w < 20; ++w) c->call(w + 1);  // warm up
      } catch (...) {
        ++failures;
      }
      ready.arrive_and_wait();
      std::uint64_t id = 100;
      while (c && !stop.load(std::memory_order_relaxed)) {
        try {
          if (!c->call(id++)) ++failures;
        } catch (...) {
          ++failures;
          break;
        }
        if (calls.fetch_add(1, std::memory_order_relaxed) + 1 >= kMaxCallsPerRun) stop = true;
      }
    });
  }
  ready.arrive_and_wait();
  const auto start = Clock::now();
  while (!stop && Clock::now() - start < run_for) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  stop = true;
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return Figures{.calls_per_second = static_cast<double>(calls.load()) / seconds,
                 .calls = calls.load(),
                 .failures = failures.load()};
}

// The TypeScript SDK server as a child process; its port from its first line.
struct NodeServer {
  pid_t pid = -1;
  std::uint16_t port = 0;

  static std::optional<NodeServer> start(const std::string& script, const std::string& cache) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> args = {"node", script, cache};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    NodeServer s;
    const int rc = posix_spawnp(&s.pid, "node", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) return std::nullopt;
    std::string line;
    char ch = 0;
    while (read(fds[0], &ch, 1) == 1 && ch != '\n') line.push_back(ch);
    close(fds[0]);
    if (line.empty()) return std::nullopt;
    s.port = static_cast<std::uint16_t>(std::stoul(line));
    return s;
  }
  ~NodeServer() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  NodeServer() = default;
  NodeServer(NodeServer&& o) noexcept : pid(std::exchange(o.pid, -1)), port(o.port) {}
};

std::string npm_cache() {
  std::string cmd = std::string("bash '") + VELK_BENCH_SOURCE_DIR + "/scripts/install-test-npm'";
  std::FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {};
  char buf[4096];
  std::string out;
  while (std::fgets(buf, sizeof buf, p)) out = buf;
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::min(10, std::atoi(argv[1]))) : 2;
  const std::chrono::milliseconds run_for(seconds * 1000);
  const std::string secret(64, 'b');
  auto velk = velk::mcp::http::serve_http(std::make_shared<velk::mcp::testing::EchoTools>(),
                                          velk::mcp::http::HttpOptions{.secret = secret, .port = 0},
                                          velk::mcp::http::Limits{.blocking_threads = 16});
  if (!velk) {
    std::fprintf(stderr, "velk server: %s\n", velk.error().message().c_str());
    return 1;
  }
  const std::string cache = npm_cache();
  auto node =
      NodeServer::start(std::string(VELK_BENCH_SOURCE_DIR) + "/mcp/bench/ts_server.cjs", cache);
  if (!node) {
    std::fprintf(stderr, "The TypeScript SDK server did not start.\n");
    return 1;
  }
  const Endpoint ours{velk->port(), "/mcp/" + secret};
  const Endpoint theirs{node->port, "/mcp"};
  std::printf("tools/call of a read-only tool over HTTP, median of 3 runs of %d s\n", seconds);
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    char line[128] = {};
    if (std::fgets(line, sizeof line, f)) std::printf("load average at start: %s", line);
    std::fclose(f);
  }
  std::printf("%8s %16s %16s %8s\n", "clients", "velk calls/s", "TS SDK calls/s", "ratio");
  int failed = 0;
  auto median = [](std::vector<Figures> runs) {
    std::sort(runs.begin(), runs.end(), [](const Figures& a, const Figures& b) {
      return a.calls_per_second < b.calls_per_second;
    });
    return runs[runs.size() / 2];
  };
  for (int clients : {1, 8, 64}) {
    std::vector<Figures> a_runs, b_runs;
    std::uint64_t failures = 0;
    for (int round = 0; round < 3; ++round) {
      a_runs.push_back(load(ours, clients, run_for));
      b_runs.push_back(load(theirs, clients, run_for));
      failures += a_runs.back().failures + b_runs.back().failures;
    }
    const Figures a = median(a_runs);
    const Figures b = median(b_runs);
    std::printf("%8d %16.0f %16.0f %8.2f\n", clients, a.calls_per_second, b.calls_per_second,
                b.calls_per_second > 0 ? a.calls_per_second / b.calls_per_second : 0.0);
    if (failures) {
      std::printf("         failed calls: %llu\n", static_cast<unsigned long long>(failures));
      failed = 1;
    }
    std::fflush(stdout);
  }
  return failed;
}
