#pragma once
// FocusHandle: a counted handle to a focus identity. Elements that track a
// handle become focusable; tab stops take part in Tab navigation, by
// tab_index and then tree order.
#include <atomic>
#include <cstdint>
#include <memory>

namespace velk::gui {

using FocusId = std::uint64_t;

class FocusHandle {
 public:
  static FocusHandle make() {
    static std::atomic<FocusId> next{1};
    return FocusHandle(std::make_shared<State>(State{next++}));
  }
  FocusHandle() = default;

  FocusId id() const { return state_ ? state_->id : 0; }
  bool tab_stop() const { return state_ && state_->tab_stop; }
  int tab_index() const { return state_ ? state_->tab_index : 0; }
  FocusHandle& set_tab_stop(bool v) {
    state_->tab_stop = v;
    return *this;
  }
  FocusHandle& set_tab_index(int v) {
    state_->tab_index = v;
    return *this;
  }
  explicit operator bool() const { return static_cast<bool>(state_); }
  friend bool operator==(const FocusHandle& a, const FocusHandle& b) { return a.id() == b.id(); }

 private:
  struct State {
    FocusId id;
    bool tab_stop = true;
    int tab_index = 0;
  };
  explicit FocusHandle(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

}  // namespace velk::gui
