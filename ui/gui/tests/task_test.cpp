#include "velk/gui/task.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "velk/gui/app.hpp"
#include "velk/gui/testing/manual_clock.hpp"

namespace {

using namespace std::chrono_literals;
using velk::gui::App;
using velk::gui::Context;
using velk::gui::Task;
using velk::gui::WeakEntity;
using velk::gui::testing::ManualClock;

// Drives the UI loop until `done` holds; other threads answer meanwhile.
template <class P>
bool drive_until(App& app, P done) {
  for (int i = 0; i < 5000 && !done(); ++i) {
    app.foreground().run_until_parked();
    if (!done()) std::this_thread::sleep_for(1ms);
  }
  return done();
}

// A one-shot answer from another thread with the application core's reply
// shape: on_ready(callback) once answered, wait_blocking() for the answer.
class OneShot {
 public:
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<std::string> value;
    std::function<void()> on_ready;
  };
  OneShot() : state_(std::make_shared<State>()) {}
  void answer(std::string v) {
    std::function<void()> callback;
    {
      std::lock_guard lock(state_->mutex);
      state_->value = std::move(v);
      callback = std::move(state_->on_ready);
    }
    state_->cv.notify_all();
    if (callback) callback();
  }
  void on_ready(std::function<void()> callback) {
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->value) {
        state_->on_ready = std::move(callback);
        return;
      }
    }
    callback();
  }
  std::string wait_blocking() {
    std::unique_lock lock(state_->mutex);
    state_->cv.wait(lock, [&] { return state_->value.has_value(); });
    return *state_->value;
  }

 private:
  std::shared_ptr<State> state_;
};

// A latest-value watch of ints with the application core's watch shape.
class IntWatch {
 public:
  void publish(int v) {
    change([&] { value_ = v, ++version_; });
  }
  void close() {
    change([&] { closed_ = true; });
  }
  std::uint64_t version() const {
    std::lock_guard lock(mutex_);
    return version_;
  }
  bool closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }
  int latest() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void add_waker(std::function<void()> w) {
    std::lock_guard lock(mutex_);
    wakers_.push_back(std::move(w));
  }

 private:
  template <class F>
  void change(F f) {
    std::vector<std::function<void()>> wakers;
    {
      std::lock_guard lock(mutex_);
      f();
      wakers.swap(wakers_);
    }
    for (auto& w : wakers) w();  // after unlock
  }
  mutable std::mutex mutex_;
  int value_ = 0;
  std::uint64_t version_ = 0;
  bool closed_ = false;
  std::vector<std::function<void()>> wakers_;
};

class TaskTest : public ::testing::Test {
 protected:
  // Like the UI loop: what is ready runs before time moves on.
  void advance(velk::gui::Duration by) {
    app.foreground().run_until_parked();
    clock.advance(by);
    app.foreground().run_until_parked();
  }
  ManualClock clock;
  App app{clock, 2};
};

Task<void> after(App& app, velk::gui::Duration delay, std::vector<std::string>& log,
                 std::string what) {
  co_await app.timer(delay);
  log.push_back(std::move(what));
}

TEST_F(TaskTest, ASpawnedTaskRunsOnTheUiLoopAndItsTimerFiresWithTheClock) {
  std::vector<std::string> log;
  auto task = app.spawn(after(app, 100ms, log, "fired"));
  EXPECT_FALSE(task.done());
  advance(99ms);
  EXPECT_TRUE(log.empty());
  advance(1ms);
  EXPECT_EQ(log, (std::vector<std::string>{"fired"}));
  EXPECT_TRUE(task.done());
}

TEST_F(TaskTest, ADroppedTaskNeverFiresWhetherStartedOrNot) {
  std::vector<std::string> log;
  { auto never_started = app.spawn(after(app, 10ms, log, "unstarted")); }
  {
    auto started = app.spawn(after(app, 10ms, log, "started"));
    app.foreground().run_until_parked();  // now parked on its timer
  }
  advance(1s);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(app.foreground().next_deadline().has_value()) << "the timer went with the task";
}

TEST_F(TaskTest, ADetachedTaskRunsToItsEndAndDroppingAnOuterTaskCancelsTheInnerOne) {
  std::vector<std::string> log;
  app.spawn(after(app, 10ms, log, "detached")).detach();
  auto outer = [](App& app, std::vector<std::string>& log) -> Task<int> {
    co_await after(app, 50ms, log, "inner");
    log.push_back("outer");
    co_return 1;
  };
  {
    auto dropped = app.spawn(outer(app, log));
    advance(20ms);
  }
  auto kept = app.spawn(outer(app, log));
  advance(100ms);
  EXPECT_EQ(log, (std::vector<std::string>{"detached", "inner", "outer"}));
  EXPECT_EQ(kept.result(), 1);
}

TEST_F(TaskTest, ATaskHoldingItsEntityWeaklyEndsQuietlyOnceTheEntityIsGone) {
  struct Model {
    int ticks = 0;
  };
  auto model = app.new_entity<Model>([](auto&) { return Model{}; });
  auto task = app.update(model, [](Model&, Context<Model>& cx) {
    return cx.spawn([](WeakEntity<Model> weak, App& app) -> Task<void> {
      for (;;) {
        co_await app.timer(10ms);
        auto self = weak.upgrade();
        if (!self) co_return;
        app.update(*self, [](Model& m, Context<Model>&) { ++m.ticks; });
      }
    });
  });
  advance(10ms);
  advance(10ms);
  EXPECT_EQ(app.read(model).ticks, 2);
  model = {};
  advance(10ms);
  EXPECT_TRUE(task.done());
}

TEST_F(TaskTest, BackgroundWorkComesBackOnTheUiThread) {
  std::thread::id worker, resumed;
  auto task =
      app.spawn([](App& app, std::thread::id& worker, std::thread::id& resumed) -> Task<int> {
        int v = co_await app.run_in_background([&worker] {
          worker = std::this_thread::get_id();
          return 41;
        });
        resumed = std::this_thread::get_id();
        co_return v + 1;
      }(app, worker, resumed));
  ASSERT_TRUE(drive_until(app, [&] { return task.done(); }));
  EXPECT_EQ(task.result(), 42);
  EXPECT_NE(worker, std::this_thread::get_id());
  EXPECT_EQ(resumed, std::this_thread::get_id());
}

TEST_F(TaskTest, ReplyAdapterResumesOnTheUiExecutorOnlyWhenTheLoopRuns) {
  OneShot reply;
  std::thread::id resumed;
  auto task = app.spawn([](App& app, OneShot reply, std::thread::id& resumed) -> Task<std::string> {
    std::string answer = co_await velk::gui::await_reply(app.foreground(), reply);
    resumed = std::this_thread::get_id();
    co_return answer;
  }(app, reply, resumed));
  app.foreground().run_until_parked();
  std::thread answerer([reply]() mutable { reply.answer("applied"); });
  answerer.join();
  EXPECT_FALSE(task.done()) << "the answer waits for the UI loop";
  app.foreground().run_until_parked();
  ASSERT_TRUE(task.done());
  EXPECT_EQ(task.result(), "applied");
  EXPECT_EQ(resumed, std::this_thread::get_id());
}

TEST_F(TaskTest, AnAnswerToADroppedTaskIsIgnored) {
  OneShot reply;
  bool resumed = false;
  {
    auto task = app.spawn([](App& app, OneShot reply, bool& resumed) -> Task<void> {
      co_await velk::gui::await_reply(app.foreground(), reply);
      resumed = true;
    }(app, reply, resumed));
    app.foreground().run_until_parked();
  }
  std::thread answerer([reply]() mutable { reply.answer("late"); });
  answerer.join();
  app.foreground().run_until_parked();
  EXPECT_FALSE(resumed);
}

TEST_F(TaskTest, WatchAdapterDeliversTheNewestValueOnTheUiExecutorUntilClosed) {
  IntWatch watch;
  std::vector<int> seen;
  bool ended = false;
  auto task =
      app.spawn([](App& app, IntWatch& watch, std::vector<int>& seen, bool& ended) -> Task<void> {
        std::uint64_t version = 0;
        for (;;) {
          auto value = co_await velk::gui::next_change(app.foreground(), watch, version);
          if (!value) break;
          version = watch.version();
          seen.push_back(*value);
        }
        ended = true;
      }(app, watch, seen, ended));
  app.foreground().run_until_parked();
  std::thread publisher([&] {
    watch.publish(1);
    watch.publish(2);  // newest-value-only: may come as one with 1
  });
  publisher.join();
  ASSERT_TRUE(drive_until(app, [&] { return !seen.empty() && seen.back() == 2; }));
  std::thread closer([&] {
    watch.publish(3);
    watch.close();
  });
  closer.join();
  ASSERT_TRUE(drive_until(app, [&] { return ended; }));
  EXPECT_EQ(seen.back(), 3);
  EXPECT_LE(seen.size(), 3u);
}

}  // namespace
