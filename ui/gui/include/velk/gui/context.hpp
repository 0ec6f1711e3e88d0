#pragma once
// Context<T>: what an entity's update may do besides changing the entity:
// notify its observers, emit events, observe and subscribe to others, spawn
// tasks that hold it weakly, and defer work to the end of the update.
// Included by app.hpp; do not include it on its own.
#include <functional>
#include <utility>

namespace velk::gui {

template <class T>
class Context {
 public:
  Context(App& app, EntityId id) : app_(app), id_(id) {}
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  App& app() { return app_; }
  EntityId entity_id() const { return id_; }
  WeakEntity<T> weak_self() const { return WeakEntity<T>(app_, id_); }
  Entity<T> entity() const { return Entity<T>(app_, id_); }

  // Observers run after the outermost update returns.
  void notify() { app_.notify(id_); }
  template <class E>
  void emit(E event) {
    app_.emit(id_, std::move(event));
  }

  // fn(T&, Entity<O>, Context<T>&) after each notification of `other`, while
  // both live.
  template <class O, class F>
  Subscription observe(const Entity<O>& other, F fn) {
    return app_.observe(other, [weak = weak_self(), fn = std::move(fn)](Entity<O> o, App& app) {
      auto self = weak.upgrade();
      if (!self) return;
      app.update(*self, [&](T& t, Context<T>& cx) { fn(t, std::move(o), cx); });
    });
  }

  // fn(T&, Entity<O>, const E&, Context<T>&) for each event E of `other`.
  template <class E, class O, class F>
  Subscription subscribe(const Entity<O>& other, F fn) {
    return app_.template subscribe<E>(
        other, [weak = weak_self(), fn = std::move(fn)](Entity<O> o, const E& e, App& app) {
          auto self = weak.upgrade();
          if (!self) return;
          app.update(*self, [&](T& t, Context<T>& cx) { fn(t, std::move(o), e, cx); });
        });
  }

  // fn(T&, App&) just before this entity is destroyed.
  template <class F>
  Subscription on_release(F fn) {
    return app_.on_release(entity(), std::move(fn));
  }

  // Starts f(WeakEntity<T>, App&), a function returning a Task; the task
  // holds this entity weakly and should end quietly when it is gone.
  template <class F>
  auto spawn(F&& f) {
    return app_.spawn(f(weak_self(), app_));
  }

  // Runs fn(T&, Context<T>&) when the outermost update returns, if this
  // entity still lives then.
  template <class F>
  void defer(F fn) {
    app_.defer([weak = weak_self(), fn = std::move(fn)](App& app) mutable {
      if (auto self = weak.upgrade()) app.update(*self, fn);
    });
  }

  // Wraps fn(T&, args..., Context<T>&) as a callable taking (args..., App&)
  // that updates this entity, and does nothing once the entity is gone.
  template <class F>
  auto listener(F fn) const {
    return [weak = weak_self(), fn = std::move(fn)](auto&&... args) {
      call_listener(weak, fn, std::forward_as_tuple(std::forward<decltype(args)>(args)...));
    };
  }

 private:
  template <class F, class Tuple>
  static void call_listener(const WeakEntity<T>& weak, const F& fn, Tuple&& args) {
    constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<Tuple>>;
    App& app = std::get<n - 1>(args);
    auto self = weak.upgrade();
    if (!self) return;
    app.update(*self, [&](T& t, Context<T>& cx) {
      [&]<std::size_t... I>(std::index_sequence<I...>) { fn(t, std::get<I>(args)..., cx); }
      (std::make_index_sequence<n - 1>{});
    });
  }

  App& app_;
  EntityId id_;
};

}  // namespace velk::gui
