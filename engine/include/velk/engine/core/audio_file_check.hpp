#pragma once
// The gate in front of every audio reader of a clip file. JUCE's readers
// trust a file's header: they open whatever the path names (a FIFO blocks
// the opening thread until a writer comes), walk chunk lists past the end of
// the file, loop over as many loop and cue points as a count field claims and
// take RF64 sizes as given. A file reaches a reader only once this check has
// seen a regular file whose header holds together.

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace velk::engine::core {

// Why `file` must not be handed to an audio reader, as a sentence; none when
// it may be. Never blocks: the path is examined without opening it for
// anything but a regular file, and the file is opened without waiting.
// WAV, RF64, BW64 and AIFF headers are walked chunk by chunk: every chunk,
// the counts of loop, cue and marker records and the 64-bit sizes of RF64
// must fit inside the file, and the sample frames a header claims inside its
// data chunk. Other formats only have to be regular, non-empty files.
std::optional<std::string> unreadableAudio(const juce::File& file);

}  // namespace velk::engine::core
