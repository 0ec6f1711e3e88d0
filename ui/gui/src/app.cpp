#include "velk/gui/app.hpp"

#include <exception>

#include "velk/base/overloaded.hpp"

namespace velk::gui {

namespace detail {
void entity_retain(App& app, EntityId id) { app.retain(id); }
void entity_release(App& app, EntityId id) { app.release(id); }
bool entity_alive(const App& app, EntityId id) { return app.alive(id); }
}  // namespace detail

App::App(const Clock& clock, unsigned background_threads)
    : clock_(clock), foreground_(clock), background_(background_threads) {}

App::~App() {
  tearing_down_ = true;
  // Values may hold handles and subscriptions of other entities: destroy them
  // while the maps they reach into still exist.
  std::vector<std::unique_ptr<SlotBase>> doomed;
  for (auto& [id, s] : slots_) doomed.push_back(std::move(s));
  doomed.clear();
  slots_.clear();
  globals_.clear();
}

App::Lease::Lease(App& app, SlotBase& slot) : app_(app), slot_(slot) {
  VELK_ASSERT(!slot.leased,
              "An entity is already being updated; nested updates of it are not allowed.");
  slot.leased = true;
  ++app.depth_;
}

App::Lease::~Lease() noexcept(false) {
  slot_.leased = false;
  // While a panic unwinds, the queued effects stay queued.
  if (--app_.depth_ == 0 && std::uncaught_exceptions() == 0) app_.flush();
}

App::SlotBase& App::slot(EntityId id) const {
  auto it = slots_.find(id);
  VELK_ASSERT(it != slots_.end() && it->second, "Entity {} does not exist.", id);
  return *it->second;
}

void App::retain(EntityId id) {
  if (tearing_down_) return;
  ++slot(id).strong;
}

void App::release(EntityId id) {
  if (tearing_down_) return;
  auto it = slots_.find(id);
  if (it == slots_.end()) return;
  VELK_ASSERT(it->second->strong > 0, "Entity {} released more often than retained.", id);
  if (--it->second->strong == 0) push(ReleaseEffect{id});
}

bool App::alive(EntityId id) const {
  auto it = slots_.find(id);
  return it != slots_.end() && it->second && it->second->strong > 0;
}

void App::notify(EntityId id) { push(NotifyEffect{id}); }

void App::defer(std::function<void(App&)> fn) { push(DeferEffect{std::move(fn)}); }

void App::refresh() { push(RefreshEffect{}); }

Subscription App::on_refresh(std::function<void()> fn) {
  return add_callback(refresh_listeners_, [fn = std::move(fn)](App&, const void*) {
    fn();
    return true;
  });
}

bool App::dispatch_app_action(std::type_index type, const void* action) {
  auto it = action_handlers_.find(type);
  if (it == action_handlers_.end()) return false;
  std::erase_if(it->second, [](const auto& cb) { return !cb->active; });
  if (it->second.empty()) return false;
  ++depth_;
  struct Leave {
    App& app;
    ~Leave() noexcept(false) {
      if (--app.depth_ == 0 && std::uncaught_exceptions() == 0) app.flush();
    }
  } leave{*this};
  call_all(it->second, *this, action);
  return true;
}

bool App::has_app_action(std::type_index type) const {
  auto it = action_handlers_.find(type);
  if (it == action_handlers_.end()) return false;
  for (const auto& cb : it->second) {
    if (cb->active) return true;
  }
  return false;
}

void App::push(Effect effect) {
  effects_.push_back(std::move(effect));
  flush();
}

void App::flush() {
  if (depth_ > 0 || flushing_ || tearing_down_) return;
  flushing_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{flushing_};
  while (!effects_.empty()) {
    Effect effect = std::move(effects_.front());
    effects_.pop_front();
    run(effect);
  }
}

void App::run(Effect& effect) {
  std::visit(base::overloaded{
                 [&](NotifyEffect& e) {
                   auto it = observers_.find(e.id);
                   if (it != observers_.end()) call_all(it->second, *this, nullptr);
                   call_all(refresh_listeners_, *this, nullptr);
                 },
                 [&](EmitEffect& e) {
                   auto it = handlers_.find(e.id);
                   if (it == handlers_.end()) return;
                   auto jt = it->second.find(e.type);
                   if (jt != it->second.end()) call_all(jt->second, *this, e.event.get());
                 },
                 [&](ReleaseEffect& e) {
                   auto it = slots_.find(e.id);
                   if (it == slots_.end() || it->second->strong > 0) return;
                   SlotBase& s = *it->second;
                   if (auto rt = release_observers_.find(e.id); rt != release_observers_.end()) {
                     Callbacks observers = std::move(rt->second);
                     release_observers_.erase(rt);
                     s.leased = true;
                     call_all(observers, *this, s.value());
                     s.leased = false;
                   }
                   std::unique_ptr<SlotBase> doomed = std::move(it->second);
                   slots_.erase(it);
                   observers_.erase(e.id);
                   handlers_.erase(e.id);
                   doomed.reset();
                 },
                 [&](DeferEffect& e) { e.fn(*this); },
                 [&](RefreshEffect&) { call_all(refresh_listeners_, *this, nullptr); },
             },
             effect);
}

void App::call_all(Callbacks& callbacks, App& app, const void* arg) {
  // A callback may add or cancel others: iterate over a copy, skipping any
  // cancelled meanwhile.
  Callbacks snapshot = callbacks;
  for (auto& cb : snapshot) {
    if (!cb->active) continue;
    if (!cb->fn(app, arg)) cb->active = false;
  }
  std::erase_if(callbacks, [](const auto& cb) { return !cb->active; });
}

Subscription App::add_callback(Callbacks& list, std::function<bool(App&, const void*)> fn) {
  auto cb = std::make_shared<Callback>();
  cb->fn = std::move(fn);
  list.push_back(cb);
  return Subscription([weak = std::weak_ptr<Callback>(cb)] {
    if (auto c = weak.lock()) c->active = false;
  });
}

}  // namespace velk::gui
