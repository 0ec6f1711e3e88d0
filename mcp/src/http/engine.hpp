#pragma once
// The machinery under both local MCP servers: a loopback listener, a server
// thread named after the server with a second I/O thread, a pool of workers
// for blocking tool work, and the HTTP/1.1 connections (keep-alive, limits,
// time-outs, server-sent-event streams). What a request means is the
// `Service`'s business.

#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>

#include "velk/mcp/http/admission.hpp"
#include "velk/mcp/http/http_server.hpp"

namespace velk::mcp::http::detail {

using Request = boost::beast::http::request<boost::beast::http::string_body>;

// An open server-sent-event stream; `close` may be called from any thread.
class EventStream : public std::enable_shared_from_this<EventStream> {
 public:
  explicit EventStream(boost::asio::any_io_executor executor);
  void close();
  bool closed() const noexcept { return closed_; }
  boost::asio::steady_timer& timer() noexcept { return timer_; }

 private:
  boost::asio::steady_timer timer_;
  bool closed_ = false;  // touched only on the timer's executor
};

struct StreamAnswer {
  boost::beast::http::response<boost::beast::http::empty_body> head;
  std::shared_ptr<EventStream> stream;
};

using Outcome = std::variant<Response, StreamAnswer>;

class Service {
 public:
  virtual ~Service() = default;
  // Runs on the connection's strand.
  virtual boost::asio::awaitable<Outcome> handle(Request request) = 0;
  // The stop signal: end every event stream and every timer of the service.
  virtual void stop() = 0;
};

class Engine : public std::enable_shared_from_this<Engine> {
 public:
  // Binds 127.0.0.1:port; nothing runs yet.
  static std::expected<std::shared_ptr<Engine>, ServerError> bind(std::uint16_t port,
                                                                  Limits limits);

  std::uint16_t port() const noexcept { return port_; }
  boost::asio::io_context& io() noexcept { return io_; }
  boost::asio::thread_pool& blocking() noexcept { return blocking_; }

  // Starts the named server thread serving `service`.
  std::expected<void, ServerError> start(std::shared_ptr<Service> service, std::string name);

  // Sends the stop signal and waits for the server thread; the thread's result.
  std::expected<void, ServerError> stop_and_join();

  Engine(boost::asio::ip::tcp::acceptor acceptor, Limits limits);
  ~Engine();

 private:
  struct Connection;
  boost::asio::awaitable<void> accept_loop();
  boost::asio::awaitable<void> serve(std::shared_ptr<Connection> c);
  void stop_on_io();

  boost::asio::io_context io_{2};
  // The accept loop and the stop run on this strand, one at a time.
  boost::asio::strand<boost::asio::io_context::executor_type> accept_strand_{io_.get_executor()};
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::thread_pool blocking_;
  Limits limits_;
  std::uint16_t port_ = 0;
  std::shared_ptr<Service> service_;
  std::thread thread_;
  std::atomic<bool> stopping_ = false;
  bool stop_sent_ = false;
  std::mutex connections_mutex_;
  std::uint64_t next_connection_ = 0;
  std::map<std::uint64_t, std::weak_ptr<Connection>> connections_;
  std::mutex result_mutex_;
  std::expected<void, ServerError> result_;
};

// Runs f on a blocking worker (the pool's executor, or a strand of it that
// keeps jobs in order) and resumes on the caller's executor with its result;
// an exception thrown by f is rethrown to the caller.
template <class Executor, class F>
auto on_worker(Executor executor, F f) -> boost::asio::awaitable<decltype(f())>;

}  // namespace velk::mcp::http::detail

#include "http/on_worker.hpp"
