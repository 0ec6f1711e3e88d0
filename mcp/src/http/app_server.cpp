#include "velk/mcp/http/app_server.hpp"

#include <openssl/crypto.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json/serialize.hpp>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "http/engine.hpp"
#include "http/rpc.hpp"
#include "http/token.hpp"
#include "velk/mcp/http/admission.hpp"
#include "velk/mcp/http/handler.hpp"

namespace velk::mcp::http {
namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
namespace json = boost::json;

namespace {

class SteadyClock final : public Clock {
 public:
  std::uint64_t engine_ns() const override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  }
};

bool valid_secret(std::string_view secret) {
  if (secret.size() < 43) return false;
  for (char c : secret) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// One MCP session of the app server.
struct Session {
  Session(std::shared_ptr<AppTools> tools, asio::thread_pool& pool)
      : handler(std::move(tools)), calls(asio::make_strand(pool)) {}
  Handler handler;
  // The session's tool calls run on this strand of the blocking pool, one
  // after the other, without holding a worker while they wait their turn.
  asio::strand<asio::thread_pool::executor_type> calls;
  std::mutex stream_mutex;
  std::shared_ptr<detail::EventStream> stream;  // the open GET stream, if any
};

// The in-memory session manager.
class Sessions {
 public:
  std::shared_ptr<Session> find(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(id);
    return it == sessions_.end() ? nullptr : it->second;
  }
  void add(const std::string& id, std::shared_ptr<Session> s) {
    std::lock_guard lock(mutex_);
    sessions_[id] = std::move(s);
  }
  // Removes the session and ends its event stream.
  bool close(const std::string& id) {
    std::shared_ptr<Session> s;
    {
      std::lock_guard lock(mutex_);
      auto it = sessions_.find(id);
      if (it == sessions_.end()) return false;
      s = std::move(it->second);
      sessions_.erase(it);
    }
    end_stream(*s);
    return true;
  }
  void close_all() {
    std::map<std::string, std::shared_ptr<Session>> all;
    {
      std::lock_guard lock(mutex_);
      all.swap(sessions_);
    }
    for (auto& [id, s] : all) end_stream(*s);
  }

 private:
  static void end_stream(Session& s) {
    std::lock_guard lock(s.stream_mutex);
    if (s.stream) s.stream->close();
    s.stream.reset();
  }
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Session>> sessions_;
};

std::optional<std::string> header_text(const detail::Request& r, std::string_view name) {
  auto it = r.find(name);
  if (it == r.end()) return std::nullopt;
  const std::string_view v = it->value();
  if (!visible_text(v)) return std::nullopt;
  return std::string(v);
}

// The request guard in front of the MCP endpoint, the endpoint itself and
// the expiry of idle sessions.
class AppService final : public detail::Service, public std::enable_shared_from_this<AppService> {
 public:
  AppService(std::shared_ptr<AppTools> tools, std::string path, std::shared_ptr<const Clock> clock,
             std::uint64_t idle_ms, detail::Engine& engine)
      : tools_(std::move(tools)),
        path_(std::move(path)),
        clock_(std::move(clock)),
        idle_ms_(idle_ms),
        engine_(engine),
        ticker_(asio::make_strand(engine.io())) {}

  void start_expiry() {
    // The ticker lives on a strand of its own, so that the stop can cancel
    // it from any I/O thread.
    asio::co_spawn(ticker_.get_executor(), expiry_loop(shared_from_this()), asio::detached);
  }

  asio::awaitable<detail::Outcome> handle(detail::Request request) override {
    if (auto refused = foreign(request.base())) co_return std::move(*refused);
    expire();
    std::string_view target = request.target();
    if (target.empty()) target = "/";
    const std::string_view path = target.substr(0, std::min(target.find('?'), target.size()));
    if (path.size() != path_.size() || CRYPTO_memcmp(path.data(), path_.data(), path.size()) != 0) {
      co_return error(403, -32000, "Forbidden");
    }
    std::optional<std::string> session_id = header_text(request, "mcp-session-id");
    std::shared_ptr<Session> session;
    if (session_id) {
      session = sessions_.find(*session_id);
      if (!session) co_return error(404, -32001, "Session not found");
      touch(*session_id);
    }
    const auto method = request.method();
    if (method != bhttp::verb::get && method != bhttp::verb::post &&
        method != bhttp::verb::delete_) {
      co_return error(405, -32000, "Method not allowed.");
    }
    detail::Outcome outcome = co_await endpoint(std::move(request), session_id, session);
    if (auto* res = std::get_if<Response>(&outcome)) {
      if (!session_id && res->result_int() == 400) {
        if (res->body() == "Bad Request: Session ID is required") {
          co_return error(400, -32000, "Bad Request: Server not initialized");
        }
        co_return outcome;
      }
      if (auto id = header_text_of(*res); id) touch(*id);
      if (method == bhttp::verb::delete_ && session_id && res->result_int() >= 200 &&
          res->result_int() <= 299) {
        std::lock_guard lock(seen_mutex_);
        seen_.erase(*session_id);
      }
    } else if (auto id = std::get<detail::StreamAnswer>(outcome).head.find("mcp-session-id");
               id != std::get<detail::StreamAnswer>(outcome).head.end() &&
               visible_text(id->value())) {
      touch(std::string(id->value()));
    }
    co_return outcome;
  }

  void stop() override {
    stopped_ = true;
    asio::post(ticker_.get_executor(), [self = shared_from_this()] { self->ticker_.cancel(); });
    sessions_.close_all();
  }

 private:
  static std::optional<std::string> header_text_of(const Response& r) {
    auto it = r.find("mcp-session-id");
    if (it == r.end() || !visible_text(it->value())) return std::nullopt;
    return std::string(it->value());
  }

  std::uint64_t now_ms() const { return clock_->engine_ns() / 1'000'000; }

  void touch(const std::string& id) {
    const std::uint64_t now = now_ms();
    std::lock_guard lock(seen_mutex_);
    seen_[id] = now;
  }

  void expire() {
    const std::uint64_t now = now_ms();
    std::vector<std::string> idle;
    {
      std::lock_guard lock(seen_mutex_);
      for (auto it = seen_.begin(); it != seen_.end();) {
        const std::uint64_t idle_for = now > it->second ? now - it->second : 0;
        if (idle_for > idle_ms_) {
          idle.push_back(it->first);
          it = seen_.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (const auto& id : idle) sessions_.close(id);
  }

  static asio::awaitable<void> expiry_loop(std::shared_ptr<AppService> self) {
    while (!self->stopped_) {
      self->expire();
      self->ticker_.expires_after(std::chrono::seconds(60));
      auto [ec] = co_await self->ticker_.async_wait(asio::as_tuple(asio::use_awaitable));
      if (ec) co_return;
    }
  }

  // The Streamable HTTP transport with sessions and event-stream answers.
  asio::awaitable<detail::Outcome> endpoint(detail::Request request,
                                            const std::optional<std::string>& session_id,
                                            std::shared_ptr<Session> session) {
    const auto method = request.method();
    if (method == bhttp::verb::get) {
      if (!detail::accepts(request, "text/event-stream")) {
        co_return detail::plain(406, "Not Acceptable: Client must accept text/event-stream");
      }
      if (!session) co_return detail::plain(400, "Bad Request: Session ID is required");
      auto stream = std::make_shared<detail::EventStream>(co_await asio::this_coro::executor);
      {
        std::lock_guard lock(session->stream_mutex);
        if (session->stream) {
          co_return detail::plain(409, "Conflict: Only one SSE stream is allowed per session");
        }
        session->stream = stream;
      }
      detail::StreamAnswer answer{.head = {bhttp::status::ok, 11}, .stream = stream};
      answer.head.set(bhttp::field::content_type, "text/event-stream");
      answer.head.set(bhttp::field::cache_control, "no-cache");
      answer.head.set("mcp-session-id", *session_id);
      co_return answer;
    }
    if (method == bhttp::verb::delete_) {
      if (!session) co_return detail::plain(400, "Bad Request: Session ID is required");
      sessions_.close(*session_id);
      co_return detail::plain(200, "");
    }
    if (auto refused = detail::check_post_headers(request)) co_return std::move(*refused);
    auto message = detail::read_message(request.body());
    if (auto* refused = std::get_if<Response>(&message)) co_return std::move(*refused);
    auto& msg = std::get<detail::Message>(message);
    auto* rpc = std::get_if<detail::RpcRequest>(&msg);
    const bool initialize = rpc && rpc->method == "initialize";
    std::string id;
    if (initialize) {
      if (session) {
        co_return error(400, -32600, "Invalid Request: Server already initialized");
      }
      id = detail::random_hex(16);
      session = std::make_shared<Session>(tools_, engine_.blocking());
      sessions_.add(id, session);
    } else if (!session) {
      co_return detail::plain(400, "Bad Request: Session ID is required");
    } else {
      id = *session_id;
    }
    if (!rpc) co_return detail::plain(202, "");

    Handler::Step step = session->handler.handle_request(rpc->method, rpc->params);
    Answer answer;
    if (auto* call = std::get_if<Handler::Call>(&step)) {
      // The job holds only shared handles: g++ 12 mis-moves class members
      // captured into a lambda inside a coroutine.
      auto job = std::make_shared<const Handler::Call>(std::move(*call));
      std::function<Answer()> work = [session, job] { return session->handler.run_call(*job); };
      try {
        answer = co_await detail::on_worker(session->calls, std::move(work));
      } catch (const std::exception& e) {
        answer =
            RpcError{.code = -32603, .message = std::string("The tool call failed: ") + e.what()};
      }
    } else if (auto* result = std::get_if<json::object>(&step)) {
      answer = std::move(*result);
    } else {
      answer = std::get<RpcError>(std::move(step));
    }
    Response res{bhttp::status::ok, 11};
    res.set(bhttp::field::content_type, "text/event-stream");
    res.set(bhttp::field::cache_control, "no-cache");
    res.set("mcp-session-id", id);
    res.body() = "event: message\ndata: " + detail::write_answer(rpc->id, answer) + "\n\n";
    co_return res;
  }

  std::shared_ptr<AppTools> tools_;
  const std::string path_;
  std::shared_ptr<const Clock> clock_;
  const std::uint64_t idle_ms_;
  detail::Engine& engine_;
  asio::steady_timer ticker_;
  std::atomic<bool> stopped_ = false;
  Sessions sessions_;
  std::mutex seen_mutex_;
  std::map<std::string, std::uint64_t> seen_;
};

}  // namespace

std::shared_ptr<const Clock> steady_clock() { return std::make_shared<SteadyClock>(); }

std::expected<HttpServer, ServerError> serve_http(std::shared_ptr<AppTools> app,
                                                  HttpOptions options, Limits limits) {
  if (!valid_secret(options.secret)) {
    return std::unexpected(
        ServerError{.code = std::make_error_code(std::errc::invalid_argument),
                    .text = "The MCP server needs a secret of at least 32 random bytes."});
  }
  auto engine = detail::Engine::bind(options.port, limits);
  if (!engine) return std::unexpected(engine.error());
  const std::string path = "/mcp/" + options.secret;
  const std::string url = "http://127.0.0.1:" + std::to_string((*engine)->port()) + path;
  const auto idle = std::chrono::duration_cast<std::chrono::nanoseconds>(options.idle).count();
  const std::uint64_t idle_ms = static_cast<std::uint64_t>(idle < 0 ? 0 : idle) / 1'000'000;
  auto service = std::make_shared<AppService>(std::move(app), path, std::move(options.clock),
                                              idle_ms, **engine);
  service->start_expiry();
  if (auto started = (*engine)->start(service, "velk-mcp-http"); !started) {
    return std::unexpected(started.error());
  }
  const std::uint16_t port = (*engine)->port();
  return HttpServer(std::move(*engine), url, port);
}

}  // namespace velk::mcp::http
