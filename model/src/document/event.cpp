// Making this replica's events, checking that a turn may take them, and
// holding every event in the log.

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "velk/base/overloaded.hpp"
#include "velk/base/try.hpp"
#include "velk/model/decode/readers.hpp"
#include "velk/model/document/document.hpp"

namespace velk::model::document {
namespace {

using schema::Field;
using schema::Kind;
using schema::Op;
using schema::Val;

// The model version from which each built-in processor may be written.
constexpr std::array<std::uint32_t, 12> kBuiltinVersions = {0,  0,  0, 0,  12, 29,
                                                            12, 12, 6, 19, 26, 27};

// What a single value written to a field needs beyond the field itself.
std::uint32_t value_version(Kind kind, Field field, const Val& value) {
  if (kind == Kind::Device && field == Field::State) {
    if (const auto* s = value.get<Shared<schema::PluginState>>(); s && *s) {
      if (!(*s)->cleared.empty() || !(*s)->base.empty()) return 25;
    }
  }
  if (field == Field::Audio) {
    if (const auto* a = value.get<Shared<schema::Audio>>(); a && *a && (*a)->size) return 36;
  }
  if (kind == Kind::MidiClip && (field == Field::Length || field == Field::Offset)) {
    const double* n = value.get<double>();
    if (!n) return 40;
    if (field == Field::Length ? !(*n > 0) : !(*n >= 0)) return 40;
  }
  return 0;
}

std::uint32_t processor_version(const schema::Processor& p) {
  return std::visit(base::overloaded{
                        [](const schema::Processor::BuiltinKind& b) {
                          return kBuiltinVersions[static_cast<std::size_t>(b.kind)];
                        },
                        [](const schema::Processor::Plugin& x) { return x.role ? 23u : 0u; },
                        [](const schema::Processor::Rack&) { return 5u; },
                    },
                    p.v);
}

std::uint32_t op_version(const Op& op, schema::ProcessorLookup lookup, schema::RackRule rack_rule) {
  return std::visit(base::overloaded{
                        [](const Op::Cut&) { return 41u; },
                        [](const Op::Remove& x) { return schema::kind_version(x.target.kind); },
                        [](const Op::Restore& x) { return schema::kind_version(x.target.kind); },
                        [&](const Op::Patch& x) {
                          std::uint32_t need = schema::kind_version(x.kind);
                          for (const auto& [field, value] : x.patch.pairs()) {
                            need = std::max(need, schema::version(field, x.kind));
                            if (const Val* v = value.value()) {
                              need = std::max(need, value_version(x.kind, field, *v));
                            }
                          }
                          if (x.kind == Kind::Note || x.kind == Kind::Device) {
                            need = std::max(need, op.params_version(lookup, rack_rule));
                          }
                          return need;
                        },
                        [&](const Op::Add& x) {
                          const schema::Entity& e = *x.entity;
                          const Kind kind = e.kind();
                          std::uint32_t need = schema::kind_version(kind);
                          // The writer leaves out every conditional field at its default,
                          // so the members written are the fields held with a value.
                          const json::Json written = e.to_json();
                          if (const auto* members = written.as_object()) {
                            for (const auto& [key, value] : *members) {
                              std::string name;
                              json::append_utf8_lossy(name, key.units());
                              if (auto f = schema::Field_from_name(name)) {
                                need = std::max(need, schema::version(*f, kind));
                                need = std::max(need, value_version(kind, *f, e.get(*f)));
                              }
                            }
                          }
                          if (const auto* d = e.as<schema::Device>()) {
                            need = std::max(need, processor_version(d->processor));
                            if (d->processor.builtin()) {
                              for (const auto& [param, value] : d->params) {
                                if (d->processor.later_param(param)) need = std::max(need, 12u);
                              }
                            }
                            need = std::max(need, op.params_version(lookup, rack_rule));
                          }
                          return need;
                        },
                    },
                    op.v);
}

}  // namespace

std::uint32_t version_of(const schema::Body& body, schema::ProcessorLookup lookup,
                         schema::RackRule rack_rule) {
  const std::vector<Op>* ops = body.ops();
  std::uint32_t need = 3;
  if (std::holds_alternative<schema::Body::Part>(body.v)) need = 43;
  if (const auto* rv = std::get_if<schema::Body::Revert>(&body.v); rv && rv->target_turn) {
    need = 28;
  }
  if (ops) {
    for (const Op& op : *ops) need = std::max(need, op_version(op, lookup, rack_rule));
  }
  return need;
}

std::expected<Shared<Event>, Error> ProjectDocument::event(
    const schema::Author& author, const Str& turn, schema::Body body,
    const std::optional<json::Text>& name) const {
  const std::uint64_t next = clock_ + 1;
  if (next > kMaxClock) return std::unexpected(Error::make("The event clock is full."));
  std::vector<Str> parents(state_->heads().begin(), state_->heads().end());
  if (const auto* rv = std::get_if<schema::Body::Revert>(&body.v)) {
    for (const Str& t : rv->targets) {
      if (std::find(parents.begin(), parents.end(), t) == parents.end()) parents.push_back(t);
    }
  }
  std::stable_sort(parents.begin(), parents.end(),
                   [](const Str& a, const Str& b) { return json::js_cmp(a.view(), b.view()) < 0; });
  auto lookup = [this](std::string_view device) { return state_->processor_of(device); };
  // Without a preview of the song as the change leaves it, a macro's reach
  // is not known; the version that introduced macro mappings reads them all.
  auto rack_rule = [](const schema::ParamRef&) { return 29u; };
  auto ev = std::make_shared<Event>();
  ev->version = version_of(body, lookup, rack_rule);
  ev->project = json::Text::from(project_id_);
  ev->id = Str::from(fmt::format("{}:{}", replica_.view(), next));
  ev->clock = next;
  ev->parents = std::move(parents);
  ev->author = author;
  ev->turn_id = turn;
  ev->name = name;
  ev->body = std::move(body);
  return Shared<Event>(std::move(ev));
}

std::expected<void, Error> ProjectDocument::check_owner(std::string_view turn,
                                                        const schema::Author& author) const {
  if (!opened_turns_.contains(turn)) {
    return std::unexpected(Error::make("Start each turn with newTurn on this document."));
  }
  if (const auto* rows = state_->turn_rows(turn); rows && !rows->empty()) {
    if (!(state_->event_of(rows->front())->author == author)) {
      return std::unexpected(Error::make("The turn belongs to another author."));
    }
  }
  return {};
}

std::expected<Str, Error> ProjectDocument::checked_size(std::string text) const {
  if (text.size() > kMaxEventBytes) return std::unexpected(Error::too_large());
  return Str::from(text);
}

void ProjectDocument::record(const Shared<Event>& event, const Str& text) {
  ++records_;
  if (opening_) {
    opening_->replay.push_back(event);
    opening_->replayed.insert(event->id);
  }
  clock_ = event->clock;
  hold(event->id, event->clock, text);
  advance(event->id);
}

void ProjectDocument::hold(const Str& id, std::uint64_t clock, const Str& text) {
  const std::uint64_t rows_before = log_.len();
  if (const std::uint32_t* at = log_index_.get(id.view())) {
    log_[*at].text = text;
  } else {
    const std::uint32_t row = log_.push(LogRow{id, text});
    log_index_.insert(id, row);
  }
  ++changes_;
  const Str replica = Str::from(replica_of(id.view()));
  std::vector<Held>& list = held_.entry(replica);
  const auto place = std::upper_bound(list.begin(), list.end(), clock,
                                      [](std::uint64_t c, const Held& h) { return c < h.clock; });
  list.insert(place, Held{text, clock, rows_before + 1});
}

void ProjectDocument::advance(const Str& id) {
  const std::string_view replica = replica_of(id.view());
  if (Str* current = latest_.find(replica)) {
    if (clock_of(id.view()) > clock_of(current->view())) *current = id;
    return;
  }
  latest_.insert_or_assign(Str::from(replica), id);
}

}  // namespace velk::model::document
