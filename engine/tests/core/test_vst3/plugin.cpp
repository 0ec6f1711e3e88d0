// A small VST3 for the hosting tests: halves its input, reports 16 samples
// of latency once prepared (never before), and echoes its MIDI input an
// octave up.

#include <juce_audio_processors/juce_audio_processors.h>

namespace {

class TestGain final : public juce::AudioProcessor {
 public:
  TestGain()
      : juce::AudioProcessor(BusesProperties()
                                 .withInput("Input", juce::AudioChannelSet::stereo(), true)
                                 .withOutput("Output", juce::AudioChannelSet::stereo(), true)) {}

  const juce::String getName() const override { return "VelkTestGain"; }
  void prepareToPlay(double, int) override { setLatencySamples(16); }
  void releaseResources() override {}
  void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override {
    buffer.applyGain(0.5f);
    juce::MidiBuffer out;
    for (const auto event : midi) {
      auto message = event.getMessage();
      if (message.isNoteOnOrOff())
        message.setNoteNumber(std::min(127, message.getNoteNumber() + 12));
      out.addEvent(message, event.samplePosition);
    }
    midi.swapWith(out);
  }
  bool isBusesLayoutSupported(const BusesLayout& layouts) const override {
    return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo() &&
           layouts.getMainInputChannelSet() == juce::AudioChannelSet::stereo();
  }
  double getTailLengthSeconds() const override { return 0.25; }
  bool acceptsMidi() const override { return true; }
  bool producesMidi() const override { return true; }
  juce::AudioProcessorEditor* createEditor() override { return nullptr; }
  bool hasEditor() const override { return false; }
  int getNumPrograms() override { return 1; }
  int getCurrentProgram() override { return 0; }
  void setCurrentProgram(int) override {}
  const juce::String getProgramName(int) override { return {}; }
  void changeProgramName(int, const juce::String&) override {}
  void getStateInformation(juce::MemoryBlock&) override {}
  void setStateInformation(const void*, int) override {}
};

}  // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new TestGain(); }
