// The JUCE library links into the engine, and its message loop runs on a
// machine with no display.
#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <atomic>

TEST(JuceSmoke, MessageLoopRunsPostedCallbackWithoutDisplay) {
  juce::ScopedJuceInitialiser_GUI juce_init;
  auto* mm = juce::MessageManager::getInstance();
  ASSERT_NE(mm, nullptr);
  mm->setCurrentThreadAsMessageThread();

  std::atomic<int> ran{0};
  juce::MessageManager::callAsync([&ran] { ran.fetch_add(1); });
  for (int i = 0; i < 100 && ran.load() == 0; ++i) mm->runDispatchLoopUntil(10);
  EXPECT_EQ(ran.load(), 1);
}

TEST(JuceSmoke, TimerFiresOnMessageLoop) {
  juce::ScopedJuceInitialiser_GUI juce_init;
  auto* mm = juce::MessageManager::getInstance();
  mm->setCurrentThreadAsMessageThread();

  struct Counter : juce::Timer {
    int fired = 0;
    void timerCallback() override {
      if (++fired == 3) stopTimer();
    }
  } counter;
  counter.startTimer(5);
  for (int i = 0; i < 200 && counter.fired < 3; ++i) mm->runDispatchLoopUntil(5);
  EXPECT_EQ(counter.fired, 3);
}
