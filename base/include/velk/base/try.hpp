#pragma once
// Early return of the error of a std::expected (g++ 12 has no and_then).
//
//   VELK_TRY(auto value, parse(text));   // returns std::unexpected(error) on failure
//   VELK_TRY_VOID(check(text));          // for std::expected<void, E>

#include <expected>
#include <utility>

#define VELK_TRY_CAT_INNER(a, b) a##b
#define VELK_TRY_CAT(a, b) VELK_TRY_CAT_INNER(a, b)

#define VELK_TRY(var, expr)                                                        \
  auto VELK_TRY_CAT(velk_try_, __LINE__) = (expr);                                 \
  if (!VELK_TRY_CAT(velk_try_, __LINE__).has_value())                              \
    return ::std::unexpected(::std::move(VELK_TRY_CAT(velk_try_, __LINE__).error())); \
  var = ::std::move(*VELK_TRY_CAT(velk_try_, __LINE__))

#define VELK_TRY_VOID(expr)                                                      \
  do {                                                                           \
    auto velk_try_void_result = (expr);                                          \
    if (!velk_try_void_result.has_value())                                       \
      return ::std::unexpected(::std::move(velk_try_void_result.error()));       \
  } while (false)
