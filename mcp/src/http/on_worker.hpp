#pragma once
// The body of `on_worker` (see engine.hpp).

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>

namespace velk::mcp::http::detail {

template <class Executor, class F>
auto on_worker(Executor executor, F f) -> boost::asio::awaitable<decltype(f())> {
  using R = decltype(f());
  auto shared = std::make_shared<F>(std::move(f));
  auto entry = [shared]() -> boost::asio::awaitable<R> { co_return (*shared)(); };
  co_return co_await boost::asio::co_spawn(std::move(executor), std::move(entry),
                                           boost::asio::use_awaitable);
}

}  // namespace velk::mcp::http::detail
