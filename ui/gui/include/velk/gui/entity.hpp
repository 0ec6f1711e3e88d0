#pragma once
// Handles to entities owned by the App.
//
// Entity<T> is a counted strong handle: the entity lives while one exists.
// WeakEntity<T> does not keep it alive; upgrade() gives a strong handle while
// the entity is alive. Handles are UI-thread only, and the App outlives them
// (handles held by entities are released while the App tears down).
// Subscription ends an observation or subscription when dropped, unless
// detached.
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace velk::gui {

class App;

using EntityId = std::uint64_t;

namespace detail {
void entity_retain(App& app, EntityId id);
void entity_release(App& app, EntityId id);
bool entity_alive(const App& app, EntityId id);
}  // namespace detail

// A type-erased strong handle.
class AnyEntity {
 public:
  AnyEntity() = default;
  AnyEntity(App& app, EntityId id) : app_(&app), id_(id) { detail::entity_retain(app, id); }
  AnyEntity(const AnyEntity& other) : app_(other.app_), id_(other.id_) {
    if (app_) detail::entity_retain(*app_, id_);
  }
  AnyEntity(AnyEntity&& other) noexcept
      : app_(std::exchange(other.app_, nullptr)), id_(std::exchange(other.id_, 0)) {}
  AnyEntity& operator=(AnyEntity other) noexcept {
    std::swap(app_, other.app_);
    std::swap(id_, other.id_);
    return *this;
  }
  ~AnyEntity() {
    if (app_) detail::entity_release(*app_, id_);
  }

  EntityId id() const { return id_; }
  App* app() const { return app_; }
  explicit operator bool() const { return app_ != nullptr; }
  friend bool operator==(const AnyEntity& a, const AnyEntity& b) { return a.id_ == b.id_; }

 private:
  App* app_ = nullptr;
  EntityId id_ = 0;
};

template <class T>
class WeakEntity;

template <class T>
class Entity {
 public:
  Entity() = default;
  Entity(App& app, EntityId id) : handle_(app, id) {}

  EntityId id() const { return handle_.id(); }
  App* app() const { return handle_.app(); }
  explicit operator bool() const { return static_cast<bool>(handle_); }
  WeakEntity<T> downgrade() const;
  const AnyEntity& any() const { return handle_; }
  friend bool operator==(const Entity& a, const Entity& b) { return a.handle_ == b.handle_; }

 private:
  AnyEntity handle_;
};

template <class T>
class WeakEntity {
 public:
  WeakEntity() = default;
  WeakEntity(App& app, EntityId id) : app_(&app), id_(id) {}

  // A strong handle while the entity is alive; nothing once it is released.
  std::optional<Entity<T>> upgrade() const {
    if (!app_ || !detail::entity_alive(*app_, id_)) return std::nullopt;
    return Entity<T>(*app_, id_);
  }
  EntityId id() const { return id_; }
  friend bool operator==(const WeakEntity& a, const WeakEntity& b) { return a.id_ == b.id_; }

 private:
  App* app_ = nullptr;
  EntityId id_ = 0;
};

template <class T>
WeakEntity<T> Entity<T>::downgrade() const {
  return handle_.app() ? WeakEntity<T>(*handle_.app(), handle_.id()) : WeakEntity<T>();
}

class [[nodiscard]] Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      if (cancel_) cancel_();
      cancel_ = std::exchange(other.cancel_, {});
    }
    return *this;
  }
  ~Subscription() {
    if (cancel_) cancel_();
  }
  // Keeps the observation for as long as both sides live.
  void detach() { cancel_ = {}; }

 private:
  std::function<void()> cancel_;
};

}  // namespace velk::gui
