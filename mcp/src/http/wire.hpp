#pragma once
// Compact JSON text of a wire value. Boost.JSON writes fractional numbers in
// its own exponent form ("8E-1"); this writer gives the shortest form that
// reads back to the same double ("0.8"), as JavaScript and the model's own
// writer do, so schemas and answers keep the numbers their tools wrote.

#include <boost/json/value.hpp>
#include <string>

namespace velk::mcp::http::detail {

std::string write_json(const boost::json::value& value);

}  // namespace velk::mcp::http::detail
