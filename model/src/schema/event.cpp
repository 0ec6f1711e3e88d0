#include "velk/model/schema/event.hpp"

#include <algorithm>

#include "schema/json_out.hpp"
#include "velk/base/overloaded.hpp"

namespace velk::model::schema {
namespace {

json::Json ops_json(const Shared<std::vector<Op>>& ops) {
  json::Json::Array a;
  if (ops) {
    for (const Op& op : *ops) a.push_back(op.to_json());
  }
  return json::Json(std::move(a));
}

}  // namespace

json::Json Body::to_json() const {
  out::Obj o;
  std::visit(
      base::overloaded{
          [&](const Edit& e) { o.put("kind", out::str("edit")).put("ops", ops_json(e.ops)); },
          [&](const Part& p) {
            o.put("kind", out::str("part"))
                .put("part", p.part)
                .put("count", p.count)
                .put("ops", ops_json(p.ops));
          },
          [&](const Revert& r) {
            o.put("kind", out::str("revert")).put("targets", out::str_array(r.targets));
            if (r.target_turn) o.put("targetTurn", out::str(*r.target_turn));
          },
          [&](const Keep& k) {
            o.put("kind", out::str("keep")).put("targets", out::str_array(k.targets));
          },
          [&](const Comment& c) { o.put("kind", out::str("comment")).put("op", c.op.to_json()); },
      },
      v);
  return o.done();
}

const std::vector<Op>* Body::ops() const noexcept {
  if (const auto* e = std::get_if<Edit>(&v)) return e->ops.get();
  if (const auto* p = std::get_if<Part>(&v)) return p->ops.get();
  return nullptr;
}

json::Json::Object Event::header() const {
  json::Json::Object h;
  const auto put = [&h](std::string_view key, json::Json value) {
    h.emplace_back(json::Text::from(key), std::move(value));
  };
  put("version", version);
  put("project", project);
  put("id", out::str(id));
  put("clock", clock);
  put("parents", out::str_array(parents));
  put("author", author.to_json());
  put("turnId", out::str(turn_id));
  if (name) put("name", *name);
  return h;
}

std::string Event::encode() const {
  json::Json::Object o = header();
  o.emplace_back(json::Text::from("body"), body.to_json());
  return json::Json(std::move(o)).write();
}

std::string Event::encode_with_body(std::string_view body_json) const {
  std::string text = json::Json(header()).write();
  text.pop_back();  // the closing brace
  text += ",\"body\":";
  text += body_json;
  text += '}';
  return text;
}

std::optional<Processor> Event::processor_of(std::string_view device,
                                             ProcessorLookup project) const {
  if (const std::vector<Op>* ops = body.ops()) {
    for (const Op& op : *ops) {
      const auto* add = std::get_if<Op::Add>(&op.v);
      if (!add) continue;
      const Device* d = add->entity->as<Device>();
      if (d && d->id.view() == device) return d->processor;
    }
  }
  return project(device);
}

std::uint32_t Event::params_version(ProcessorLookup project, RackRule rack_rule) const {
  const std::vector<Op>* ops = body.ops();
  if (!ops) return 0;
  const auto lookup = [&](std::string_view device) { return processor_of(device, project); };
  std::uint32_t need = 0;
  for (const Op& op : *ops) need = std::max(need, op.params_version(lookup, rack_rule));
  return need;
}

}  // namespace velk::model::schema
