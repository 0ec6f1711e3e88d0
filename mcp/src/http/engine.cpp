#include "http/engine.hpp"

#include <pthread.h>

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>
#include <exception>
#include <vector>

#include "velk/base/diagnostics.hpp"

namespace velk::mcp::http {

std::string ServerError::message() const {
  if (!text.empty()) return text;
  std::string m = code.message();
  if (!m.empty() && m.back() != '.') m += '.';
  return m;
}

HttpServer::HttpServer(std::shared_ptr<detail::Engine> engine, std::string url, std::uint16_t port)
    : engine_(std::move(engine)), url_(std::move(url)), port_(port) {}
HttpServer::HttpServer(HttpServer&&) noexcept = default;
HttpServer& HttpServer::operator=(HttpServer&& other) noexcept {
  if (this != &other) {
    (void)shutdown();
    engine_ = std::move(other.engine_);
    url_ = std::move(other.url_);
    port_ = other.port_;
  }
  return *this;
}
HttpServer::~HttpServer() { (void)shutdown(); }

std::expected<void, ServerError> HttpServer::shutdown() {
  if (!engine_) return {};
  auto engine = std::move(engine_);
  engine_.reset();
  return engine->stop_and_join();
}

}  // namespace velk::mcp::http

namespace velk::mcp::http::detail {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

namespace {
constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);
}

EventStream::EventStream(asio::any_io_executor executor) : timer_(std::move(executor)) {
  timer_.expires_at(asio::steady_timer::time_point::max());
}

void EventStream::close() {
  asio::post(timer_.get_executor(), [self = shared_from_this()] {
    self->closed_ = true;
    self->timer_.cancel();
  });
}

struct Engine::Connection {
  explicit Connection(tcp::socket s) : socket(std::move(s)), timer(socket.get_executor()) {}
  tcp::socket socket;
  asio::steady_timer timer;
  bool reading = false;
  bool timed_out = false;
  bool stopped = false;
};

Engine::Engine(tcp::acceptor acceptor, Limits limits)
    : acceptor_(std::move(acceptor)), blocking_(limits.blocking_threads), limits_(limits) {}

Engine::~Engine() {
  if (thread_.joinable()) (void)stop_and_join();
  blocking_.join();
}

std::expected<std::shared_ptr<Engine>, ServerError> Engine::bind(std::uint16_t port,
                                                                 Limits limits) {
  // The acceptor is made on a context of its own first, then moved: the
  // engine's context must exist before a socket can use it.
  auto engine = std::make_shared<Engine>(tcp::acceptor(asio::system_executor()), limits);
  boost::system::error_code ec;
  tcp::acceptor acceptor(engine->accept_strand_);
  const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), port);
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (!ec) acceptor.non_blocking(true, ec);
  tcp::endpoint bound;
  if (!ec) bound = acceptor.local_endpoint(ec);
  if (ec) return std::unexpected(ServerError{.code = ec, .text = {}});
  engine->acceptor_ = std::move(acceptor);
  engine->port_ = bound.port();
  return engine;
}

std::expected<void, ServerError> Engine::start(std::shared_ptr<Service> service, std::string name) {
  service_ = std::move(service);
  asio::co_spawn(accept_strand_, accept_loop(), asio::detached);
  try {
    thread_ = std::thread([self = shared_from_this(), name = std::move(name)] {
      pthread_setname_np(pthread_self(), name.c_str());
      std::expected<void, ServerError> result;
      try {
        std::thread second([self] {
          try {
            self->io_.run();
          } catch (...) {
            self->io_.stop();
          }
        });
        try {
          self->io_.run();
        } catch (const std::exception& e) {
          base::diagnostics::log("The MCP server stopped on an unexpected error: {}", e.what());
          result = std::unexpected(ServerError{.code = {}, .text = "MCP server thread failed"});
          self->io_.stop();
        }
        second.join();
      } catch (const std::system_error& e) {
        result = std::unexpected(ServerError{.code = e.code(), .text = {}});
      }
      std::lock_guard lock(self->result_mutex_);
      self->result_ = std::move(result);
    });
  } catch (const std::system_error& e) {
    return std::unexpected(ServerError{.code = e.code(), .text = {}});
  }
  return {};
}

void Engine::stop_on_io() {
  stopping_ = true;
  boost::system::error_code ignored;
  acceptor_.close(ignored);
  if (service_) service_->stop();
  std::vector<std::shared_ptr<Connection>> live;
  {
    std::lock_guard lock(connections_mutex_);
    for (auto& [id, weak] : connections_) {
      if (auto c = weak.lock()) live.push_back(std::move(c));
    }
  }
  // A connection waiting for its next request is closed; one in the middle
  // of a request finishes it and closes after its answer.
  for (auto& c : live) {
    asio::post(c->socket.get_executor(), [c] {
      c->stopped = true;
      if (c->reading) {
        boost::system::error_code e;
        c->socket.cancel(e);
      }
    });
  }
}

std::expected<void, ServerError> Engine::stop_and_join() {
  if (!stop_sent_) {
    stop_sent_ = true;
    // The caller holds the engine until the join below; a handler that never
    // runs (the loop had already ended) must not keep the engine alive.
    asio::post(accept_strand_, [this] { stop_on_io(); });
  }
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(result_mutex_);
  return result_;
}

asio::awaitable<void> Engine::accept_loop() {
  for (;;) {
    auto [ec, socket] = co_await acceptor_.async_accept(asio::make_strand(io_), kNoThrow);
    if (stopping_ || !acceptor_.is_open()) co_return;
    if (ec) {
      // Running out of descriptors and the like: keep serving the others.
      if (ec == asio::error::operation_aborted) co_return;
      continue;
    }
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto c = std::make_shared<Connection>(std::move(socket));
    asio::co_spawn(c->socket.get_executor(), serve(c), asio::detached);
  }
}

asio::awaitable<void> Engine::serve(std::shared_ptr<Connection> c) {
  std::uint64_t id = 0;
  {
    std::lock_guard lock(connections_mutex_);
    id = next_connection_++;
    connections_[id] = c;
  }
  if (stopping_) c->stopped = true;
  beast::flat_buffer buffer;
  auto finish = [&](Response res) -> asio::awaitable<void> {
    res.keep_alive(false);
    res.prepare_payload();
    co_await bhttp::async_write(c->socket, res, kNoThrow);
    boost::system::error_code e;
    c->socket.shutdown(tcp::socket::shutdown_send, e);
    // Read what the client still sends for a moment, so that it sees the
    // answer instead of a reset connection.
    c->timer.expires_after(std::chrono::seconds(2));
    c->timer.async_wait([c](boost::system::error_code ec) {
      if (!ec) {
        boost::system::error_code ignored;
        c->socket.close(ignored);
      }
    });
    std::array<char, 4096> sink{};
    for (;;) {
      auto [ec, n] = co_await c->socket.async_read_some(asio::buffer(sink), kNoThrow);
      if (ec) break;
    }
    c->timer.cancel();
  };
  while (!c->stopped) {
    bhttp::request_parser<bhttp::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(limits_.header));
    parser.body_limit(limits_.body);
    c->timed_out = false;
    c->timer.expires_after(limits_.request_timeout);
    c->timer.async_wait([c](boost::system::error_code ec) {
      if (ec) return;
      c->timed_out = true;
      boost::system::error_code ignored;
      c->socket.cancel(ignored);
    });
    c->reading = true;
    auto [ec, n] = co_await bhttp::async_read(c->socket, buffer, parser, kNoThrow);
    c->reading = false;
    c->timer.cancel();
    if (ec == bhttp::error::body_limit) {
      co_await finish(error(413, -32000, "The request body is larger than the server takes."));
      break;
    }
    if (ec == bhttp::error::header_limit) {
      co_await finish(error(431, -32000, "The request head is larger than the server takes."));
      break;
    }
    if (c->timed_out && (parser.got_some() || buffer.size() > 0)) {
      co_await finish(error(408, -32000, "The request did not arrive in time."));
      break;
    }
    if (ec) {
      if (ec != asio::error::eof && ec != bhttp::error::end_of_stream && !c->timed_out &&
          !c->stopped && ec != asio::error::operation_aborted) {
        co_await finish(error(400, -32000, "The request is not valid HTTP."));
      }
      break;
    }
    Request request = parser.release();
    const bool keep_alive = request.keep_alive();
    Outcome outcome;
    try {
      outcome = co_await service_->handle(std::move(request));
    } catch (const std::exception& e) {
      base::diagnostics::log("An MCP request failed: {}", e.what());
      outcome = error(500, -32603, "The request failed inside the server.");
    }
    if (auto* res = std::get_if<Response>(&outcome)) {
      res->keep_alive(keep_alive && !c->stopped && !stopping_);
      res->prepare_payload();
      auto [wec, wn] = co_await bhttp::async_write(c->socket, *res, kNoThrow);
      if (wec || !res->keep_alive()) break;
      continue;
    }
    auto& stream = std::get<StreamAnswer>(outcome);
    stream.head.keep_alive(false);
    stream.head.set(bhttp::field::connection, "close");
    bhttp::response_serializer<bhttp::empty_body> serializer(stream.head);
    auto [hec, hn] = co_await bhttp::async_write_header(c->socket, serializer, kNoThrow);
    if (!hec) {
      // The stream stays open until it is closed or the client goes away.
      std::array<char, 512> sink{};
      while (!stream.stream->closed()) {
        auto done = co_await (stream.stream->timer().async_wait(kNoThrow) ||
                              c->socket.async_read_some(asio::buffer(sink), kNoThrow));
        if (done.index() == 1 && std::get<0>(std::get<1>(done))) break;
      }
    }
    break;
  }
  boost::system::error_code ignored;
  c->socket.shutdown(tcp::socket::shutdown_both, ignored);
  c->socket.close(ignored);
  std::lock_guard lock(connections_mutex_);
  connections_.erase(id);
}

}  // namespace velk::mcp::http::detail
