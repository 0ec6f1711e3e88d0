#include "velk/gui/app.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velk/gui/testing/manual_clock.hpp"

namespace {

using velk::gui::App;
using velk::gui::Context;
using velk::gui::Entity;
using velk::gui::Subscription;
using velk::gui::testing::ManualClock;

struct Counter {
  int value = 0;
};
struct Changed {
  int to;
};

class AppTest : public ::testing::Test {
 protected:
  ManualClock clock;
  App app{clock, 1};
};

TEST_F(AppTest, ObserversRunAfterTheOutermostUpdateInRegistrationOrder) {
  std::vector<std::string> log;
  auto a = app.new_entity<Counter>([](auto&) { return Counter{}; });
  auto b = app.new_entity<Counter>([](auto&) { return Counter{}; });
  auto first = app.observe(a, [&](Entity<Counter>, App&) { log.push_back("a:first"); });
  auto second = app.observe(a, [&](Entity<Counter>, App&) { log.push_back("a:second"); });
  auto on_b = app.observe(b, [&](Entity<Counter>, App&) { log.push_back("b"); });

  app.update(a, [&](Counter& c, Context<Counter>& cx) {
    c.value = 1;
    cx.notify();
    log.push_back("a notified");
    app.update(b, [&](Counter&, Context<Counter>& bcx) {
      bcx.notify();
      log.push_back("b notified");
    });
    log.push_back("inner update returned");
  });
  log.push_back("outer update returned");

  EXPECT_EQ(log, (std::vector<std::string>{"a notified", "b notified", "inner update returned",
                                           "a:first", "a:second", "b", "outer update returned"}));
}

TEST_F(AppTest, ANestedUpdateOfTheSameEntityAssertsAndLeavesTheEntityUsable) {
  auto a = app.new_entity<Counter>([](auto&) { return Counter{}; });
  EXPECT_THROW(app.update(a,
                          [&](Counter&, Context<Counter>&) {
                            app.update(a, [](Counter& c, Context<Counter>&) { c.value = 99; });
                          }),
               velk::Panic);
  app.update(a, [](Counter& c, Context<Counter>&) { c.value = 5; });
  EXPECT_EQ(app.read(a).value, 5);
}

TEST_F(AppTest, EventsReachSubscribersAfterTheUpdateAndObserversUpdateThemselves) {
  struct Listener {
    std::vector<int> seen;
    Subscription sub;
  };
  auto source = app.new_entity<Counter>([](auto&) { return Counter{}; });
  auto listener = app.new_entity<Listener>([&](Context<Listener>& cx) {
    Listener l;
    l.sub = cx.subscribe<Changed>(source, [](Listener& self, Entity<Counter>, const Changed& e,
                                             Context<Listener>&) { self.seen.push_back(e.to); });
    return l;
  });
  app.update(source, [&](Counter& c, Context<Counter>& cx) {
    c.value = 3;
    cx.emit(Changed{3});
    EXPECT_TRUE(app.read(listener).seen.empty());
    cx.emit(Changed{4});
  });
  EXPECT_EQ(app.read(listener).seen, (std::vector<int>{3, 4}));

  // Dropping the subscription ends it.
  app.update(listener, [](Listener& l, Context<Listener>&) { l.sub = Subscription(); });
  app.update(source, [](Counter&, Context<Counter>& cx) { cx.emit(Changed{5}); });
  EXPECT_EQ(app.read(listener).seen, (std::vector<int>{3, 4}));
}

TEST_F(AppTest, ReleaseObserversRunWhenTheLastStrongHandleDropsAndWeakHandlesStopUpgrading) {
  struct Holder {
    Entity<Counter> held;
  };
  std::vector<std::string> log;
  auto counter = app.new_entity<Counter>([](auto&) { return Counter{7}; });
  auto weak = counter.downgrade();
  app.on_release(counter,
                 [&](Counter& c, App&) { log.push_back("counter " + std::to_string(c.value)); })
      .detach();
  auto holder = app.new_entity<Holder>([&](auto&) { return Holder{counter}; });
  app.on_release(holder, [&](Holder&, App&) { log.push_back("holder"); }).detach();

  counter = Entity<Counter>();
  EXPECT_TRUE(weak.upgrade().has_value()) << "the holder still keeps it";
  holder = Entity<Holder>();
  EXPECT_EQ(log, (std::vector<std::string>{"holder", "counter 7"}));
  EXPECT_FALSE(weak.upgrade().has_value());
}

TEST_F(AppTest, DeferredWorkAndListenersFollowTheEntitysLife) {
  std::vector<std::string> log;
  auto a = app.new_entity<Counter>([](auto&) { return Counter{}; });
  std::function<void(int, App&)> handler;
  app.update(a, [&](Counter&, Context<Counter>& cx) {
    cx.defer([&](Counter& c, Context<Counter>&) {
      log.push_back("deferred " + std::to_string(c.value));
    });
    handler = cx.listener([&](Counter& c, int by, Context<Counter>& lcx) {
      c.value += by;
      lcx.notify();
    });
    log.push_back("update body");
  });
  EXPECT_EQ(log, (std::vector<std::string>{"update body", "deferred 0"}));
  handler(4, app);
  EXPECT_EQ(app.read(a).value, 4);
  a = Entity<Counter>();
  handler(4, app);  // the entity is gone: nothing happens
}

TEST_F(AppTest, GlobalsAndCreationObservers) {
  struct Theme {
    bool light = false;
  };
  int refreshes = 0;
  auto sub = app.on_refresh([&] { ++refreshes; });
  app.set_global(Theme{});
  app.update_global<Theme>([](Theme& t, App&) { t.light = true; });
  EXPECT_TRUE(app.global<Theme>().light);
  EXPECT_EQ(refreshes, 2);
  EXPECT_THROW(app.global<Counter>(), velk::Panic);

  std::vector<int> created;
  app.observe_new<Counter>(
      [&](Counter& c, velk::gui::Window*, Context<Counter>&) { created.push_back(c.value); });
  auto a = app.new_entity<Counter>([](auto&) { return Counter{11}; });
  EXPECT_EQ(created, (std::vector<int>{11}));
}

}  // namespace
