#pragma once
// The body of `on_worker` (see engine.hpp).

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace velk::mcp::http::detail {

template <class Executor, class F>
auto on_worker(Executor executor, F f) -> boost::asio::awaitable<decltype(f())> {
  using R = decltype(f());
  co_return co_await boost::asio::co_spawn(
      std::move(executor),
      [fn = std::move(f)]() mutable -> boost::asio::awaitable<R> { co_return fn(); },
      boost::asio::use_awaitable);
}

}  // namespace velk::mcp::http::detail
