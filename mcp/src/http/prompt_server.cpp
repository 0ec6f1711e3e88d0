#include "velk/mcp/http/prompt_server.hpp"

#include <openssl/crypto.h>

#include <boost/asio/this_coro.hpp>
#include <boost/json/array.hpp>
#include <functional>

#include "http/engine.hpp"
#include "http/rpc.hpp"
#include "http/token.hpp"
#include "velk/mcp/http/admission.hpp"
#include "velk/mcp/http/handler.hpp"

namespace velk::mcp::http {
namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
namespace json = boost::json;

std::shared_ptr<Prompt> Grants::find(std::string_view token) const {
  std::lock_guard lock(mutex_);
  std::shared_ptr<Prompt> found;
  for (const auto& [t, prompt] : pairs_) {
    if (t.size() != token.size()) continue;
    if (CRYPTO_memcmp(t.data(), token.data(), t.size()) == 0 && !found) found = prompt;
  }
  return found;
}

void Grants::add(std::string token, std::shared_ptr<Prompt> prompt) {
  std::lock_guard lock(mutex_);
  pairs_.emplace_back(std::move(token), std::move(prompt));
}

void Grants::revoke(std::string_view token) {
  std::vector<std::shared_ptr<Prompt>> released;  // dropped after the lock
  std::lock_guard lock(mutex_);
  std::erase_if(pairs_, [&](auto& pair) {
    if (pair.first != token) return false;
    released.push_back(std::move(pair.second));
    return true;
  });
}

Grant::Grant(std::string token, std::shared_ptr<Grants> grants)
    : token_(std::move(token)), grants_(std::move(grants)) {}
Grant::Grant(Grant&&) noexcept = default;
Grant& Grant::operator=(Grant&& other) noexcept {
  if (this != &other) {
    if (grants_) grants_->revoke(token_);
    token_ = std::move(other.token_);
    grants_ = std::move(other.grants_);
  }
  return *this;
}
Grant::~Grant() {
  if (grants_) grants_->revoke(token_);
}

namespace {

// The prompt handler: the shared answers, and tools/list and tools/call on
// the connection of the prompt that the request's token admitted.
class PromptService final : public detail::Service {
 public:
  PromptService(std::shared_ptr<Grants> grants, detail::Engine& engine)
      : grants_(std::move(grants)), engine_(engine) {}

  asio::awaitable<detail::Outcome> handle(detail::Request request) override {
    if (auto refused = foreign(request.base())) co_return std::move(*refused);
    std::string_view target = request.target();
    if (target.empty()) target = "/";
    const std::string_view path = target.substr(0, std::min(target.find('?'), target.size()));
    const bool listed = path == "/prompt/listed";
    if (path != "/prompt" && !listed) co_return error(403, -32000, "Forbidden");
    std::shared_ptr<Prompt> prompt;
    if (auto it = request.find(bhttp::field::authorization); it != request.end()) {
      const std::string_view value = it->value();
      if (visible_text(value) && value.size() >= 7 && value.substr(0, 7) == "Bearer ") {
        prompt = grants_->find(value.substr(7));
      }
    }
    if (!prompt) co_return error(401, -32000, "This prompt ended.");
    if (listed) {
      std::lock_guard lock(prompt->listed_mutex);
      if (prompt->listed) {
        prompt->listed->set_value();
        prompt->listed.reset();
      }
      Response res{bhttp::status::no_content, 11};
      co_return res;
    }
    if (request.method() != bhttp::verb::post) {
      Response res = detail::plain(405, "Method Not Allowed");
      res.set(bhttp::field::allow, "POST");
      co_return res;
    }
    if (auto refused = detail::check_post_headers(request)) co_return std::move(*refused);
    auto message = detail::read_message(request.body());
    if (auto* refused = std::get_if<Response>(&message)) co_return std::move(*refused);
    auto* rpc = std::get_if<detail::RpcRequest>(&std::get<detail::Message>(message));
    if (!rpc) co_return detail::plain(202, "");
    Answer answer = co_await answer_request(*rpc, std::move(prompt));
    Response res{bhttp::status::ok, 11};
    res.set(bhttp::field::content_type, "application/json");
    res.body() = detail::write_answer(rpc->id, answer);
    co_return res;
  }

  void stop() override {}

 private:
  asio::awaitable<Answer> answer_request(const detail::RpcRequest& rpc,
                                         std::shared_ptr<Prompt> prompt) {
    if (rpc.method == "initialize") co_return initialize_result(rpc.params);
    // Exchanges are stateless, so there is never stored peer information;
    // the tools are served to whichever client holds the prompt's token.
    if (auto refused = check_meta(rpc.method, rpc.params, true)) co_return *refused;
    if (rpc.method == "tools/list") {
      std::function<Answer()> work = [prompt] {
        std::lock_guard lock(prompt->connection_mutex);
        auto tools = prompt->connection->available_tools();
        return Answer{json::object{{"tools", tools ? std::move(*tools) : json::array{}}}};
      };
      try {
        co_return co_await detail::on_worker(engine_.blocking().get_executor(), std::move(work));
      } catch (const std::exception& e) {
        co_return RpcError{.code = -32603,
                           .message = std::string("Listing the tools failed: ") + e.what()};
      }
    }
    if (rpc.method == "tools/call") {
      auto parsed = call_params(rpc.params);
      if (auto* err = std::get_if<RpcError>(&parsed)) co_return *err;
      // Shared handles only: see the app server's tool calls.
      auto call =
          std::make_shared<std::pair<std::string, json::object>>(std::move(std::get<0>(parsed)));
      std::function<Answer()> work = [prompt, call] {
        std::lock_guard lock(prompt->connection_mutex);
        auto answer = prompt->connection->call(call->first, std::move(call->second));
        prompt->connection->clear_change_applied();
        return reply(answer);
      };
      try {
        co_return co_await detail::on_worker(engine_.blocking().get_executor(), std::move(work));
      } catch (const std::exception& e) {
        co_return RpcError{.code = -32603,
                           .message = std::string("The tool call failed: ") + e.what()};
      }
    }
    co_return default_answer(rpc.method, false);
  }

  std::shared_ptr<Grants> grants_;
  detail::Engine& engine_;
};

}  // namespace

PromptServer::PromptServer(std::string url, std::shared_ptr<Grants> grants, HttpServer http)
    : url_(std::move(url)), grants_(std::move(grants)), http_(std::move(http)) {}

std::expected<std::shared_ptr<PromptServer>, ServerError> PromptServer::start(Limits limits) {
  auto engine = detail::Engine::bind(0, limits);
  if (!engine) return std::unexpected(engine.error());
  const std::uint16_t port = (*engine)->port();
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/prompt";
  auto grants = std::make_shared<Grants>();
  auto service = std::make_shared<PromptService>(grants, **engine);
  if (auto started = (*engine)->start(service, "velk-mcp-prompt"); !started) {
    return std::unexpected(started.error());
  }
  return std::make_shared<PromptServer>(url, std::move(grants),
                                        HttpServer(std::move(*engine), url, port));
}

std::expected<Granted, std::string> PromptServer::grant(
    std::unique_ptr<ToolConnection> connection) {
  auto token = detail::random_token();
  if (!token) return std::unexpected(token.error());
  auto prompt = std::make_shared<Prompt>();
  prompt->connection = std::move(connection);
  std::promise<void> listed;
  std::future<void> receiver = listed.get_future();
  prompt->listed.emplace(std::move(listed));
  grants_->add(*token, std::move(prompt));
  return Granted{.grant = Grant(*token, grants_), .token = *token, .listed = std::move(receiver)};
}

}  // namespace velk::mcp::http
