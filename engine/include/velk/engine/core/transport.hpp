#pragma once
// The Edit's transport, in seconds at the Edit's tempo, and the owner of the
// live playback context.

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

namespace velk::engine::core {

class Edit;
class EditPlaybackContext;

class TransportControl {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void playbackContextChanged() {}
    virtual void playStateChanged(bool /*isPlaying*/) {}
  };

  explicit TransportControl(Edit& edit);
  ~TransportControl();
  TransportControl(const TransportControl&) = delete;
  TransportControl& operator=(const TransportControl&) = delete;

  Edit& edit;

  void addListener(Listener* listener);
  void removeListener(Listener* listener);

  // Creates the live playback context unless it exists (or `force`), and
  // tells the listeners. Not while the Edit renders.
  void ensureContextAllocated(bool alwaysReallocate = false);
  void freePlaybackContext();
  EditPlaybackContext* getCurrentPlaybackContext() const noexcept { return context_.get(); }

  void play(bool justSendMMCIfEnabled);
  void stop(bool discardRecordings, bool clearDevices, bool canSendMMCStop = true);
  bool isPlaying() const;
  void setPosition(double seconds);
  double getPosition() const;

  // The looping property and the loop range, kept while no context exists.
  void setLooping(bool looping);
  bool isLooping() const noexcept { return looping_; }
  void setLoopRange(juce::Range<double> seconds);
  juce::Range<double> getLoopRange() const noexcept { return loopRange_; }

 private:
  void applyLoopToPlayHead(bool reanchor);
  // Calls each listener still registered when its turn comes.
  template <class F>
  void callListeners(F&& call);

  std::vector<Listener*> listeners_;
  std::unique_ptr<EditPlaybackContext> context_;
  bool looping_ = false;
  juce::Range<double> loopRange_;
  double position_ = 0.0;  // kept while no context exists
};

}  // namespace velk::engine::core
