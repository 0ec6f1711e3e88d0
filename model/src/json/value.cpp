#include "velk/model/json/value.hpp"

#include <openssl/sha.h>

namespace velk::model::json {

namespace {

bool is_container(const Json& j) noexcept {
  const auto k = j.kind();
  return k == Json::Kind::Array || k == Json::Kind::Object;
}

bool has_children(const Json& j) noexcept {
  if (const auto* a = j.as_array()) return !a->empty();
  if (const auto* o = j.as_object()) return !o->empty();
  return false;
}

// Moves every non-empty container child of `from` (an array or object) into
// the work list, leaving null in its place; the rest is freed with `from`.
void drain_into(Json::Variant& from, std::vector<Json>& work) {
  if (auto* a = std::get_if<Json::Array>(&from)) {
    for (auto& child : *a) {
      if (has_children(child)) work.push_back(std::move(child));
    }
  } else if (auto* o = std::get_if<Json::Object>(&from)) {
    for (auto& entry : *o) {
      if (has_children(entry.second)) work.push_back(std::move(entry.second));
    }
  }
}

// Frees a value whose nesting may be deep, one container at a time.
void release(Json::Variant& v) noexcept {
  std::vector<Json> work;
  drain_into(v, work);
  v.emplace<std::monostate>();
  while (!work.empty()) {
    Json item = std::move(work.back());
    work.pop_back();
    // item's children of its own go to the list; item then holds no nested
    // container, so freeing it does not go deeper.
    drain_into(item.value_mut(), work);
    item.value_mut().emplace<std::monostate>();
  }
}

bool needs_release(const Json::Variant& v) noexcept {
  if (const auto* a = std::get_if<Json::Array>(&v)) {
    for (const auto& child : *a) {
      if (has_children(child)) return true;
    }
  } else if (const auto* o = std::get_if<Json::Object>(&v)) {
    for (const auto& entry : *o) {
      if (has_children(entry.second)) return true;
    }
  }
  return false;
}

}  // namespace

Json::~Json() {
  if (needs_release(v_)) release(v_);
}

Json& Json::operator=(Json&& o) noexcept {
  if (this != &o) {
    Json old(std::move(*this));  // released iteratively by ~Json
    v_ = std::move(o.v_);
    o.v_.emplace<std::monostate>();
  }
  return *this;
}

std::vector<Json> Json::take_children() {
  std::vector<Json> out;
  if (auto* a = std::get_if<Array>(&v_)) {
    out = std::move(*a);
  } else if (auto* o = std::get_if<Object>(&v_)) {
    out.reserve(o->size());
    for (auto& entry : *o) out.push_back(std::move(entry.second));
  } else {
    return out;
  }
  v_.emplace<std::monostate>();
  return out;
}

const Json* Json::get(std::string_view key) const noexcept {
  const auto* o = as_object();
  if (!o) return nullptr;
  for (const auto& [k, v] : *o) {
    if (k.is(key)) return &v;
  }
  return nullptr;
}

Json Json::clone() const {
  // A copy of a scalar, or an empty container of the same kind sized for its
  // children (so pointers into it stay valid while it is filled).
  const auto shallow = [](const Json& src) -> Json {
    switch (src.kind()) {
      case Kind::Null:
        return Json();
      case Kind::Bool:
        return Json(*src.as_bool());
      case Kind::Number:
        return Json(*src.as_number());
      case Kind::String:
        return Json(*src.as_text());
      case Kind::Array: {
        Array a;
        a.reserve(src.as_array()->size());
        return Json(std::move(a));
      }
      case Kind::Object: {
        Object o;
        o.reserve(src.as_object()->size());
        return Json(std::move(o));
      }
    }
    return Json();
  };
  struct Frame {
    const Json* src;
    Json* dst;
    std::size_t next;
  };
  Json root = shallow(*this);
  if (!is_container(*this)) return root;
  std::vector<Frame> stack{{this, &root, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    Json* child_dst = nullptr;
    const Json* child_src = nullptr;
    if (const auto* a = f.src->as_array()) {
      if (f.next == a->size()) {
        stack.pop_back();
        continue;
      }
      child_src = &(*a)[f.next++];
      auto* out = f.dst->as_array_mut();
      out->push_back(shallow(*child_src));
      child_dst = &out->back();
    } else {
      const auto* o = f.src->as_object();
      if (f.next == o->size()) {
        stack.pop_back();
        continue;
      }
      const auto& entry = (*o)[f.next++];
      child_src = &entry.second;
      auto* out = f.dst->as_object_mut();
      out->emplace_back(entry.first, shallow(*child_src));
      child_dst = &out->back().second;
    }
    if (has_children(*child_src)) stack.push_back({child_src, child_dst, 0});
  }
  return root;
}

bool operator==(const Json& a, const Json& b) noexcept {
  struct Frame {
    const Json* a;
    const Json* b;
    std::size_t next;
  };
  // Compares everything but the children of containers; pushes a frame when
  // both are non-empty containers.
  const auto shallow_equal = [](const Json& x, const Json& y) {
    if (x.kind() != y.kind()) return false;
    switch (x.kind()) {
      case Json::Kind::Null:
        return true;
      case Json::Kind::Bool:
        return *x.as_bool() == *y.as_bool();
      case Json::Kind::Number:
        return *x.as_number() == *y.as_number();
      case Json::Kind::String:
        return *x.as_text() == *y.as_text();
      case Json::Kind::Array:
        return x.as_array()->size() == y.as_array()->size();
      case Json::Kind::Object:
        return x.as_object()->size() == y.as_object()->size();
    }
    return false;
  };
  if (!shallow_equal(a, b)) return false;
  if (!has_children(a)) return true;
  std::vector<Frame> stack{{&a, &b, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    const Json* x;
    const Json* y;
    if (const auto* xa = f.a->as_array()) {
      if (f.next == xa->size()) {
        stack.pop_back();
        continue;
      }
      x = &(*xa)[f.next];
      y = &(*f.b->as_array())[f.next];
    } else {
      const auto* xo = f.a->as_object();
      if (f.next == xo->size()) {
        stack.pop_back();
        continue;
      }
      const auto& ex = (*xo)[f.next];
      const auto& ey = (*f.b->as_object())[f.next];
      if (ex.first != ey.first) return false;
      x = &ex.second;
      y = &ey.second;
    }
    ++f.next;
    if (!shallow_equal(*x, *y)) return false;
    if (has_children(*x)) stack.push_back({x, y, 0});
  }
  return true;
}

std::string hash16(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 0; i < 8; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 0xF];
  }
  return out;
}

}  // namespace velk::model::json
