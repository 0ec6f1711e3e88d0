// Entity views: the composed value of an entry, cached, and the value
// completed with the layers that stay shown although out of force.

#include "state/internal.hpp"

namespace velk::model::state {
namespace {

void apply_layer(Entity& x, const CellKey& key, const Layer& layer, const Event& writer,
                 bool stamp_timing) {
  if (key.map_key) {
    std::optional<schema::Val> v;
    if (!is_null(layer.value)) v = layer.value;
    x.set_map_entry(key.field, *key.map_key, v);
    if (stamp_timing && key.field == schema::Field::Timing) {
      x.stamp_timing(*key.map_key, writer.id);
    }
  } else {
    x.set(key.field, layer.value);
  }
}

}  // namespace

bool Core::in_force(AppliedRow row, const Hypothesis* h) const {
  return applied_at(row).active && !(h && h->row == row);
}

std::optional<Shared<Entity>> Core::view(EntryRow row) {
  Entry& en = entry_mut(row);
  if (en.view_cache) return *en.view_cache;
  auto v = compose(row, std::nullopt);
  entry_mut(row).view_cache = v;
  return v;
}

Shared<Entity> Core::with_parts(EntryRow row, Shared<Entity> x, Hypothesis* h) {
  std::vector<std::size_t> selected;
  {
    const Entry& en = entry_at(row);
    for (std::size_t c = 0; c < en.cells.size(); ++c) {
      const auto& layers = en.cells[c].second;
      if (!layers.empty() && !in_force(layers.back().row, h)) selected.push_back(c);
    }
  }
  if (selected.empty()) return x;
  std::vector<std::pair<std::size_t, Layer>> exceptions;
  for (std::size_t c : selected) {
    const Cell cell = entry_at(row).cells[c];  // copied: shown_layer may grow the state's tables
    auto shown = shown_layer(row, x->kind(), cell.first, cell.second, h);
    if (shown && !in_force(shown->row, h)) exceptions.emplace_back(c, *shown);
  }
  if (exceptions.empty()) return x;
  const Entry& en = entry_at(row);
  if (x->kind() == Kind::MidiClip && en.base_entity()) {
    Entity copy = *en.base_entity();
    std::vector<schema::Stamp> stamps;
    for (std::size_t c = 0; c < en.cells.size(); ++c) {
      const auto& [key, layers] = en.cells[c];
      const Layer* pick = nullptr;
      for (const auto& [ec, layer] : exceptions) {
        if (ec == c) pick = &layer;
      }
      if (!pick) {
        for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
          if (in_force(it->row, h)) {
            pick = &*it;
            break;
          }
        }
      }
      if (!pick) continue;
      const Event& writer = *applied_at(pick->row).event;
      apply_layer(copy, key, *pick, writer, false);
      stamps.push_back(schema::Stamp{key.map_key, key.field, writer.id});
    }
    if (!stamps.empty()) copy.stamp(stamps);
    return std::make_shared<Entity>(std::move(copy));
  }
  Entity copy = *x;
  for (const auto& [c, layer] : exceptions) {
    apply_layer(copy, en.cells[c].first, layer, *applied_at(layer.row).event, true);
  }
  return std::make_shared<Entity>(std::move(copy));
}

}  // namespace velk::model::state
