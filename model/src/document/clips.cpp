// Which clips an operation touches: the check that keeps local changes and
// new events off the clips that older history still holds.

#include <algorithm>

#include "document/internal.hpp"
#include "velk/base/overloaded.hpp"
#include "velk/model/schema/refs.hpp"

namespace velk::model::document {
namespace {

using base::Str;
using schema::Op;

bool in_sorted(const std::vector<Str>& set, std::string_view id) {
  const auto it = std::lower_bound(set.begin(), set.end(), id,
                                   [](const Str& a, std::string_view b) { return a.view() < b; });
  return it != set.end() && it->view() == id;
}

}  // namespace

bool touches_clips(const Op& op, const std::vector<Str>& clips) {
  if (clips.empty()) return false;
  auto hit = [&](const Str& id) { return in_sorted(clips, id.view()); };
  return std::visit(base::overloaded{
                        [&](const Op::Add& x) {
                          if (in_sorted(clips, x.entity->id())) return true;
                          for (const auto& r : x.entity->refs()) {
                            if (hit(r.target_id)) return true;
                          }
                          return false;
                        },
                        [&](const Op::Remove& x) { return hit(x.target.id); },
                        [&](const Op::Restore& x) { return hit(x.target.id); },
                        [&](const Op::Patch& x) {
                          if (hit(x.id)) return true;
                          for (const auto& [field, value] : x.patch.pairs()) {
                            if (const auto* v = value.value()) {
                              if (const auto* s = v->get<Str>(); s && hit(*s)) return true;
                            }
                          }
                          return false;
                        },
                        [&](const Op::Cut& x) {
                          if (hit(x.target.id)) return true;
                          for (const Str& c : x.from) {
                            if (hit(c)) return true;
                          }
                          return false;
                        },
                    },
                    op.v);
}

}  // namespace velk::model::document
