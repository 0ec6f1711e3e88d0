#pragma once
// FunctionRef<R(Args...)>: a non-owning reference to a callable, for callbacks
// that are called during one call and not stored (should_stop and the like).
// The referenced callable must outlive the FunctionRef.

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace velk::base {

template <class Sig>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> &&
             std::is_invocable_r_v<R, F&, Args...>)
  FunctionRef(F&& f) noexcept {  // NOLINT(google-explicit-constructor): used like a function
    using Target = std::remove_reference_t<F>;
    if constexpr (std::is_function_v<Target>) {
      target_.fn = reinterpret_cast<void (*)()>(&f);
      call_ = [](Ref t, Args... args) -> R {
        return std::invoke(reinterpret_cast<Target*>(t.fn), std::forward<Args>(args)...);
      };
    } else {
      target_.obj = const_cast<void*>(static_cast<const void*>(std::addressof(f)));
      call_ = [](Ref t, Args... args) -> R {
        return std::invoke(*static_cast<Target*>(t.obj), std::forward<Args>(args)...);
      };
    }
  }

  R operator()(Args... args) const { return call_(target_, std::forward<Args>(args)...); }

 private:
  union Ref {
    void* obj;
    void (*fn)();
  };
  Ref target_;
  R (*call_)(Ref, Args...);
};

}  // namespace velk::base

namespace velk {
using base::FunctionRef;
}
