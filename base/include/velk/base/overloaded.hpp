#pragma once
// overloaded{...}: builds one visitor for std::visit from several lambdas.

namespace velk::base {

template <class... Ts>
struct overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
overloaded(Ts...) -> overloaded<Ts...>;

}  // namespace velk::base
