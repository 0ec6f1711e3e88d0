#include "velk/model/edit/set.hpp"

namespace velk::model::edit {

schema::Op set(schema::Kind kind, const Str& id, std::vector<FieldValue> pairs) {
  schema::Patch patch;
  for (auto& [field, value] : pairs) patch.set(kind, field, schema::PatchValue{std::move(value)});
  return schema::Op{schema::Op::Patch{kind, id, std::move(patch)}};
}

schema::Op set(schema::Kind kind, const Str& id, FieldValue pair) {
  std::vector<FieldValue> pairs;
  pairs.push_back(std::move(pair));
  return set(kind, id, std::move(pairs));
}

schema::Op set(schema::Kind kind, const Str& id, FieldValue first, FieldValue second) {
  std::vector<FieldValue> pairs;
  pairs.push_back(std::move(first));
  pairs.push_back(std::move(second));
  return set(kind, id, std::move(pairs));
}

schema::Op set(schema::Kind kind, const Str& id, FieldValue first, std::vector<FieldValue> rest) {
  rest.insert(rest.begin(), std::move(first));
  return set(kind, id, std::move(rest));
}

}  // namespace velk::model::edit
