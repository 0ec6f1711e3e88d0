#pragma once
// App: the owner of every entity, the effect queue, globals and executors.
//
// Entities are read and changed only through update(), which leases the
// entity's slot: a second lease of the same slot while the first is held is a
// programming error. Everything an update causes (notifications, events,
// releases, deferred closures, window refreshes) is queued and runs when the
// outermost update returns, in the order it was queued, so observers never
// run inside the update that triggered them.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "velk/base/assert.hpp"
#include "velk/gui/clipboard.hpp"
#include "velk/gui/clock.hpp"
#include "velk/gui/entity.hpp"
#include "velk/gui/executor.hpp"
#include "velk/gui/task.hpp"

namespace velk::gui {

class Window;
template <class T>
class Context;

class App {
 public:
  explicit App(const Clock& clock, unsigned background_threads = 2);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  ForegroundExecutor& foreground() { return foreground_; }
  // The platform's clipboard; an in-memory one until a platform sets its own.
  Clipboard& clipboard() { return clipboard_ ? *clipboard_ : memory_clipboard_; }
  void set_clipboard(Clipboard* clipboard) { clipboard_ = clipboard; }
  BackgroundExecutor& background() { return background_; }
  const Clock& clock() const { return clock_; }

  // Creates an entity from build(Context<T>&), then runs the creation
  // observers registered for T.
  template <class T, class F>
  Entity<T> new_entity(F&& build);

  // Leases the entity for f(T&, Context<T>&) and returns what f returns.
  template <class T, class F>
  decltype(auto) update(const Entity<T>& entity, F&& f);
  template <class T>
  const T& read(const Entity<T>& entity) const;

  // Runs fn(Entity<O>, App&) after each notification of the entity.
  template <class O, class F>
  Subscription observe(const Entity<O>& entity, F fn);
  // Runs fn(Entity<O>, const E&, App&) for each event E the entity emits.
  template <class E, class O, class F>
  Subscription subscribe(const Entity<O>& entity, F fn);
  // Runs fn(T&, Window*, Context<T>&) for each new entity of type T.
  template <class T, class F>
  void observe_new(F fn);
  // Runs fn(T&, App&) when the entity's last strong handle is dropped, just
  // before the entity is destroyed.
  template <class T, class F>
  Subscription on_release(const Entity<T>& entity, F fn);

  template <class G>
  void set_global(G value);
  template <class G>
  bool has_global() const;
  template <class G>
  const G& global() const;
  // Changes a global with fn(G&, App&); every window redraws afterwards.
  template <class G, class F>
  void update_global(F&& fn);

  // Runs fn(App&) when the current outermost update returns (at once when no
  // update is running).
  void defer(std::function<void(App&)> fn);

  // Starts the task on the UI thread (at the next turn of the loop) and
  // returns it; dropping the result cancels the task unless it is detached.
  template <class R>
  Task<R> spawn(Task<R> task);
  SleepAwaiter timer(Duration delay) { return sleep(foreground_, delay); }
  template <class F>
  auto run_in_background(F fn) {
    return on_background(foreground_, background_, std::move(fn));
  }

  // Application-level handlers of an action type: fn(const A&, App&). They
  // run after the focus path declined the action.
  template <class A, class F>
  Subscription on_action(F fn) {
    return add_callback(action_handlers_[typeid(A)], [fn = std::move(fn)](App& app, const void* a) {
      fn(*static_cast<const A*>(a), app);
      return true;
    });
  }
  // Runs the handlers for the action's type; false when there are none.
  bool dispatch_app_action(std::type_index type, const void* action);
  bool has_app_action(std::type_index type) const;

  // Every window draws again at its next frame.
  void refresh();
  // Called for every refresh; windows register here. Returns a subscription.
  Subscription on_refresh(std::function<void()> fn);

  // The window being drawn or dispatched to, if any.
  Window* current_window() const { return current_window_; }
  void set_current_window(Window* window) { current_window_ = window; }

  // Internal: used by handles and contexts.
  void retain(EntityId id);
  void release(EntityId id);
  bool alive(EntityId id) const;
  void notify(EntityId id);
  template <class E>
  void emit(EntityId id, E event);

 private:
  struct SlotBase {
    virtual ~SlotBase() = default;
    explicit SlotBase(std::type_index t) : type(t) {}
    std::type_index type;
    unsigned strong = 0;
    bool leased = false;
    virtual void* value() = 0;
  };
  template <class T>
  struct SlotOf final : SlotBase {
    SlotOf() : SlotBase(typeid(T)) {}
    std::optional<T> held;
    void* value() override { return &*held; }
  };
  struct Callback {
    bool active = true;
    std::function<bool(App&, const void*)> fn;  // false: drop the callback
  };
  using Callbacks = std::vector<std::shared_ptr<Callback>>;

  struct NotifyEffect {
    EntityId id;
  };
  struct EmitEffect {
    EntityId id;
    std::type_index type;
    std::shared_ptr<const void> event;
  };
  struct ReleaseEffect {
    EntityId id;
  };
  struct DeferEffect {
    std::function<void(App&)> fn;
  };
  struct RefreshEffect {};
  using Effect = std::variant<NotifyEffect, EmitEffect, ReleaseEffect, DeferEffect, RefreshEffect>;

  SlotBase& slot(EntityId id) const;
  void push(Effect effect);
  void flush();
  void run(Effect& effect);
  static void call_all(Callbacks& callbacks, App& app, const void* arg);
  Subscription add_callback(Callbacks& list, std::function<bool(App&, const void*)> fn);
  template <class R>
  void start(Task<R>& task);

  // Leases a slot for the duration of a scope.
  class Lease {
   public:
    Lease(App& app, SlotBase& slot);
    ~Lease() noexcept(false);
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

   private:
    App& app_;
    SlotBase& slot_;
  };

  const Clock& clock_;
  ForegroundExecutor foreground_;
  BackgroundExecutor background_;
  std::unordered_map<EntityId, std::unique_ptr<SlotBase>> slots_;
  EntityId next_id_ = 1;
  int depth_ = 0;
  bool flushing_ = false;
  bool tearing_down_ = false;
  std::deque<Effect> effects_;
  std::unordered_map<EntityId, Callbacks> observers_;
  std::unordered_map<EntityId, std::unordered_map<std::type_index, Callbacks>> handlers_;
  std::unordered_map<EntityId, Callbacks> release_observers_;
  std::unordered_map<std::type_index, Callbacks> new_observers_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> globals_;
  Callbacks refresh_listeners_;
  std::unordered_map<std::type_index, Callbacks> action_handlers_;
  Window* current_window_ = nullptr;
  MemoryClipboard memory_clipboard_;
  Clipboard* clipboard_ = nullptr;
};

}  // namespace velk::gui

#include "velk/gui/context.hpp"

namespace velk::gui {

template <class T, class F>
Entity<T> App::new_entity(F&& build) {
  const EntityId id = next_id_++;
  auto owned = std::make_unique<SlotOf<T>>();
  SlotOf<T>& slot = *owned;
  slots_.emplace(id, std::move(owned));
  Entity<T> entity(*this, id);
  {
    Lease lease(*this, slot);
    Context<T> cx(*this, id);
    slot.held.emplace(build(cx));
  }
  auto it = new_observers_.find(typeid(T));
  if (it != new_observers_.end()) {
    Lease lease(*this, slot);
    call_all(it->second, *this, &id);
  }
  return entity;
}

template <class T, class F>
decltype(auto) App::update(const Entity<T>& entity, F&& f) {
  VELK_ASSERT(entity, "An empty entity handle cannot be updated.");
  auto& s = static_cast<SlotOf<T>&>(slot(entity.id()));
  Lease lease(*this, s);
  Context<T> cx(*this, entity.id());
  return f(*s.held, cx);
}

template <class T>
const T& App::read(const Entity<T>& entity) const {
  auto& s = static_cast<SlotOf<T>&>(slot(entity.id()));
  VELK_ASSERT(!s.leased, "Entity {} is being updated and cannot be read.", entity.id());
  return *s.held;
}

template <class O, class F>
Subscription App::observe(const Entity<O>& entity, F fn) {
  return add_callback(observers_[entity.id()],
                      [weak = entity.downgrade(), fn = std::move(fn)](App& app, const void*) {
                        auto strong = weak.upgrade();
                        if (!strong) return false;
                        fn(*strong, app);
                        return true;
                      });
}

template <class E, class O, class F>
Subscription App::subscribe(const Entity<O>& entity, F fn) {
  return add_callback(handlers_[entity.id()][typeid(E)],
                      [weak = entity.downgrade(), fn = std::move(fn)](App& app, const void* event) {
                        auto strong = weak.upgrade();
                        if (!strong) return false;
                        fn(*strong, *static_cast<const E*>(event), app);
                        return true;
                      });
}

template <class T, class F>
void App::observe_new(F fn) {
  add_callback(new_observers_[typeid(T)], [fn = std::move(fn)](App& app, const void* arg) {
    const EntityId id = *static_cast<const EntityId*>(arg);
    auto& s = static_cast<SlotOf<T>&>(app.slot(id));
    Context<T> cx(app, id);
    fn(*s.held, app.current_window_, cx);
    return true;
  }).detach();
}

template <class T, class F>
Subscription App::on_release(const Entity<T>& entity, F fn) {
  return add_callback(release_observers_[entity.id()],
                      [fn = std::move(fn)](App& app, const void* value) {
                        fn(*static_cast<T*>(const_cast<void*>(value)), app);
                        return true;
                      });
}

template <class G>
void App::set_global(G value) {
  globals_[typeid(G)] = std::make_shared<G>(std::move(value));
  refresh();
}

template <class G>
bool App::has_global() const {
  return globals_.contains(typeid(G));
}

template <class G>
const G& App::global() const {
  auto it = globals_.find(typeid(G));
  VELK_ASSERT(it != globals_.end(), "No global of type {} is set.", typeid(G).name());
  return *static_cast<const G*>(it->second.get());
}

template <class G, class F>
void App::update_global(F&& fn) {
  auto it = globals_.find(typeid(G));
  VELK_ASSERT(it != globals_.end(), "No global of type {} is set.", typeid(G).name());
  // Held by a copy of the pointer: fn may replace the global meanwhile.
  std::shared_ptr<void> keep = it->second;
  ++depth_;
  fn(*static_cast<G*>(keep.get()), *this);
  --depth_;
  refresh();
}

template <class R>
Task<R> App::spawn(Task<R> task) {
  start(task);
  return task;
}

template <class R>
void App::start(Task<R>& task) {
  VELK_ASSERT(task.valid(), "An empty task cannot be spawned.");
  auto handle = task.handle();
  std::weak_ptr<int> life = handle.promise().life;
  foreground_.post([handle, life] {
    if (!life.expired()) handle.resume();
  });
}

template <class E>
void App::emit(EntityId id, E event) {
  push(EmitEffect{id, typeid(E), std::make_shared<const E>(std::move(event))});
}

}  // namespace velk::gui
