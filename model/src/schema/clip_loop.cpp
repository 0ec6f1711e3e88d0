#include "velk/model/schema/clip_loop.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "schema/json_out.hpp"

namespace velk::model::clip_loop {

json::Json ClipLoop::to_json() const {
  return out::Obj().put("on", on).put("start", start).put("end", end).done();
}

std::vector<std::pair<double, double>> ClipPlay::plays_of(double a, double m) const {
  std::vector<std::pair<double, double>> out;
  const double h = loop ? loop->second - offset : std::numeric_limits<double>::infinity();
  const double w = std::min(h, m);
  if (a - offset >= 0 && a - offset < w) out.emplace_back(a - offset, w);
  if (!loop || a < loop->first || a >= loop->second) return out;
  const double len = loop->second - loop->first;
  double t = h + (a - loop->first);
  for (double k = 1; t < m; ++k) {
    out.emplace_back(t, std::min(h + k * len, m));
    const double next = h + (a - loop->first) + k * len;
    if (!(next > t) || !std::isfinite(next)) break;
    t = next;
  }
  return out;
}

}  // namespace velk::model::clip_loop
