#include "velk/model/schema/timing.hpp"

#include "schema/json_out.hpp"
#include "velk/base/overloaded.hpp"

namespace velk::model::timing {

TimingEntry::TimingEntry() : op(WarpOff{}) {}

json::Json TimingEntry::to_json() const {
  out::Obj o;
  const auto opt = [&o](std::string_view key, const std::optional<Str>& s) {
    if (s) o.put(key, out::str(*s));
  };
  std::visit(base::overloaded{
                 [&](const Add& a) {
                   o.put("op", out::str("add")).put("marker", out::str(a.marker));
                   o.put("frame", a.frame).put("beat", a.beat);
                 },
                 [&](const Drag& d) {
                   o.put("op", out::str("drag")).put("marker", out::str(d.marker));
                   o.put("beat", d.beat);
                 },
                 [&](const Shift& s) {
                   o.put("op", out::str("shift")).put("marker", out::str(s.marker));
                   o.put("frame", s.frame);
                 },
                 [&](const Delete& d) {
                   o.put("op", out::str("delete")).put("marker", out::str(d.marker));
                 },
                 [&](const Scale& s) { o.put("op", out::str("scale")).put("factor", s.factor); },
                 [&](const Span& s) {
                   o.put("op", out::str("span"));
                   opt("marker", s.marker);
                   o.put("bpm", s.bpm);
                   opt("lo", s.lo);
                   opt("hi", s.hi);
                 },
                 [&](const Fit& f) {
                   o.put("op", out::str("fit")).put("start", f.start).put("end", f.end);
                   o.put("beats", f.beats);
                 },
                 [&](const WarpOff&) { o.put("op", out::str("warpOff")); },
                 [&](const WarpOn& w) {
                   o.put("op", out::str("warpOn")).put("bpm", w.bpm);
                   opt("off", w.off);
                 },
             },
             op);
  o.put("seen", seen ? out::str_array(*seen) : json::Json(json::Json::Array{}));
  opt("at", at);
  return o.done();
}

bool operator==(const TimingEntry& a, const TimingEntry& b) {
  const auto seen_of = [](const TimingEntry& e) { return e.seen ? *e.seen : std::vector<Str>{}; };
  return a.op == b.op && a.at == b.at && seen_of(a) == seen_of(b);
}

}  // namespace velk::model::timing
