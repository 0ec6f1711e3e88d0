#include "velk/model/schema/op.hpp"

#include <algorithm>

#include "schema/json_out.hpp"
#include "velk/base/overloaded.hpp"

namespace velk::model::schema {

json::Json Target::to_json() const {
  return out::Obj().put("kind", out::str(name(kind))).put("id", out::str(id)).done();
}

Op Op::add(Entity e) {
  if (auto* clip = e.as_mut<MidiClip>()) {
    clip->keys.reset();
    if (clip->looping && !clip->looping->on) {
      clip->keys_mut().end = clip_keys::TimeKey::plain(clip->offset + clip->length);
      clip->derive();
    }
  }
  return Op{Add{std::make_shared<Entity>(std::move(e))}};
}

json::Json Op::to_json() const {
  return std::visit(base::overloaded{
                        [](const Add& a) {
                          return out::Obj()
                              .put("kind", out::str("add"))
                              .put("entity", a.entity->to_json())
                              .done();
                        },
                        [](const Remove& r) {
                          return out::Obj()
                              .put("kind", out::str("remove"))
                              .put("target", r.target.to_json())
                              .done();
                        },
                        [](const Restore& r) {
                          return out::Obj()
                              .put("kind", out::str("restore"))
                              .put("target", r.target.to_json())
                              .done();
                        },
                        [](const Patch& p) {
                          std::string kind(name(p.kind));
                          kind += ".set";
                          return out::Obj()
                              .put("kind", out::str(kind))
                              .put("id", out::str(p.id))
                              .put("patch", p.patch.to_json())
                              .done();
                        },
                        [](const Cut& c) {
                          return out::Obj()
                              .put("kind", out::str("cut"))
                              .put("target", c.target.to_json())
                              .put("from", out::str_array(c.from))
                              .done();
                        },
                    },
                    v);
}

std::uint32_t param_version(const ParamRef& ref, bool lock, ProcessorLookup lookup,
                            RackRule rack_rule) {
  const std::optional<Processor> proc = lookup(ref.device.view());
  if (!proc) return 29;
  if (proc->is_rack()) return rack_rule(ref);
  if (const Builtin* b = proc->builtin()) {
    switch (*b) {
      case Builtin::Clipper:
        return 29;
      case Builtin::Drums:
        return 15;
      case Builtin::Sampler:
        return 19;
      case Builtin::Synth:
        return 26;
      case Builtin::TransientShaper:
        return 27;
      default:
        break;
    }
  }
  if (proc->later_param(ref.param)) return 12;
  if (lock) {
    if (const Builtin* b = proc->builtin();
        b && (*b == Builtin::Saturator || *b == Builtin::Delay || *b == Builtin::Reverb)) {
      return 12;
    }
  }
  return 0;
}

std::uint32_t patch_field_version(std::string_view device, Field field, const PatchValue& value,
                                  ProcessorLookup lookup, RackRule rack_rule) {
  const PatchMap* map = value.map();
  if (!map) return 0;
  std::uint32_t need = 0;
  if (field == Field::Maps) {
    for (const auto& [key, entry] : *map) {
      if (auto ref = ParamRef::parse(key)) {
        need = std::max(need, param_version(*ref, false, lookup, rack_rule));
      }
    }
    return need;
  }
  if (field != Field::Params) return 0;
  const bool sets_any =
      std::any_of(map->begin(), map->end(), [](const auto& e) { return e.second.has_value(); });
  if (!sets_any) return 0;
  const std::optional<Processor> proc = lookup(device);
  if (!proc) return 29;
  if (const Builtin* b = proc->builtin()) {
    if (*b == Builtin::Clipper) return 29;
    if (*b == Builtin::Synth) return 26;
    if (*b == Builtin::TransientShaper) return 27;
  }
  for (const auto& [key, entry] : *map) {
    if (entry && proc->later_param(key)) return 12;
  }
  return 0;
}

std::uint32_t Op::params_version(ProcessorLookup lookup, RackRule rack_rule) const {
  std::uint32_t need = 0;
  const auto raise = [&need](std::uint32_t v) { need = std::max(need, v); };
  if (const Add* a = std::get_if<Add>(&v)) {
    if (const Note* n = a->entity->as<Note>()) {
      for (const auto& [ref, value] : n->locks) raise(param_version(ref, true, lookup, rack_rule));
    } else if (const Device* d = a->entity->as<Device>()) {
      for (const auto& [param, value] : d->params) {
        if (d->processor.later_param(param)) raise(12);
      }
      for (const auto& [ref, mapping] : d->maps) {
        raise(param_version(ref, false, lookup, rack_rule));
      }
    }
  } else if (const Patch* p = std::get_if<Patch>(&v)) {
    if (p->kind == Kind::Note) {
      if (const PatchValue* locks = p->patch.get(Field::Locks); locks && locks->map()) {
        for (const auto& [key, entry] : *locks->map()) {
          if (!entry) continue;
          if (auto ref = ParamRef::parse(key)) raise(param_version(*ref, true, lookup, rack_rule));
        }
      }
    } else if (p->kind == Kind::Device) {
      for (const auto& [field, value] : p->patch.pairs()) {
        raise(patch_field_version(p->id.view(), field, value, lookup, rack_rule));
      }
    }
  }
  return need;
}

json::Json Change::to_json() const {
  out::Obj o;
  const auto* edit = std::get_if<Edit>(&body);
  o.put("kind", out::str(edit ? "edit" : "revert"))
      .put("id", out::str(id))
      .put("author", author.to_json())
      .put("turnId", out::str(turn_id));
  if (name) o.put("name", *name);
  if (edit) {
    json::Json::Array ops, inverse;
    for (const Op& op : edit->ops) ops.push_back(op.to_json());
    for (const Op& op : edit->inverse) inverse.push_back(op.to_json());
    o.put("ops", json::Json(std::move(ops))).put("inverse", json::Json(std::move(inverse)));
  } else {
    o.put("targets", out::str_array(std::get<Revert>(body).targets));
  }
  o.put("status", out::str(reverted ? "reverted" : "applied"));
  return o.done();
}

}  // namespace velk::model::schema
