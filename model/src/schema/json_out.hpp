#pragma once
// Small builders for the model's JSON writers: objects keep their members in
// the order they are put, which is the order they are written.

#include <string_view>
#include <utility>

#include "velk/base/str.hpp"
#include "velk/model/json/text.hpp"
#include "velk/model/json/value.hpp"

namespace velk::model::out {

using json::Json;
using json::Text;

class Obj {
 public:
  Obj& put(std::string_view key, Json value) {
    o_.emplace_back(Text::from(key), std::move(value));
    return *this;
  }
  Obj& put_text_key(Text key, Json value) {
    o_.emplace_back(std::move(key), std::move(value));
    return *this;
  }
  Json done() { return Json(std::move(o_)); }

 private:
  Json::Object o_;
};

inline Json str(std::string_view utf8) { return Json(Text::from(utf8)); }
inline Json str(const Str& s) { return Json(Text::from(s.view())); }
template <class Id>
requires requires(const Id& i) { i.view(); }
Json id(const Id& i) { return Json(Text::from(i.view())); }
template <class Opt>
Json opt_str(const Opt& o) {
  return o ? str(*o) : Json();
}

// An array of strings of the texts (Str or typed ids), in list order.
template <class Range>
Json str_array(const Range& r) {
  Json::Array a;
  for (const auto& s : r) {
    if constexpr (requires { s.view(); }) {
      a.emplace_back(Text::from(s.view()));
    } else {
      a.emplace_back(Text::from(std::string_view(s)));
    }
  }
  return Json(std::move(a));
}

}  // namespace velk::model::out
