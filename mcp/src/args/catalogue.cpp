// The catalogue of the agent tools: names, titles, descriptions and hints, in
// the order agents list them. The descriptions are an agent's only guide to a
// tool beyond its schema, so each carries the units, the meaning of the fields,
// what the answer holds and which tool to call next.

#include "velk/mcp/args/tool.hpp"

namespace velk::mcp::args {

namespace {

// A title is the name with blanks for underscores and a capital first letter,
// except where a tool has a title of its own.
constexpr CatalogueEntry kCatalogue[] = {
    {"read_project", "Read project",
     "Read the project: tracks in order with their clips, scenes, the locators of the "
     "Arrangement with their beat and bar.beat, and the last 10 turns. Clips show their "
     "position in beats and as bar.beat. MIDI clips show a note count of their stored notes, "
     "arp when an arpeggiator is set, and rhythm and line when a melody is set; list clip IDs "
     "in notesFor to get their notes. Note starts are beats from the clip start; the derived "
     "line notes of a melody come after the stored notes, with line: true and no ID. A MIDI "
     "clip whose start was trimmed gives offset, the beats of its content that it hides, and "
     "leaves out the notes there. A MIDI clip shows loop: on, start and length, its Loop "
     "switch and loop region in content beats, which set_clip_loop sets. Recorded audio clips "
     "list their takes in take order, and take, the one that plays. An audio clip that "
     "crossfades in from the clip before it gives crossfade: from, the ID of that clip, "
     "length, the beats before its start, and skew and slope, the handle of its curve, which "
     "set_crossfade takes with the same names. With the velk app, recording gives the inputs "
     "and the recording state. A device with missing: true has a plugin that this computer "
     "does not have: here an effect is bypassed and an instrument is silent. Its params and "
     "state stay in the project, so a computer with the plugin plays it, and addedBy names who "
     "added it. A rack shows its chains, each with its devices and, in a drum rack, its key "
     "(low and high MIDI notes), plays and choke, and its macros that have a name or a "
     "mapping: the value of each, from 0 to 1, and the params it maps, with the range. When a "
     "song key is set, key gives its root, scale, mask and pitch class names; chords lists the "
     "song's favourite chords with their ID, name, spec and pitches at base 48. A note with "
     "parameter locks shows locks, its resolvedLocks, and any dormantLocks.",
     true},
    {"edit_volume_point", "Edit track volume automation",
     "Add a point with trackId, beat and gainDb. Move a point with pointId and the fields to "
     "change. Delete it with pointId and delete set to true. read_project lists envelopePoints "
     "with point IDs, beats and gainDb values.",
     false},
    {"re_enable_automation", "Re-enable automation",
     "A change to an automated control (volume, pan, a send or a device param) overrides its "
     "envelope: the control keeps the new value and the envelope stops driving it until it is "
     "re-enabled. read_project marks the envelopePoints of an overridden envelope with "
     "overridden: true. Give target with its IDs, the same fields as in envelopePoints, to "
     "re-enable one envelope, or no field to re-enable all of them.",
     false},
    {"set_tempo", "Set tempo",
     "Set the song tempo in BPM, the meter (numerator/denominator, as 3/4 or 6/8), project "
     "swing (0.50 to 0.80), or any combination. Give only the fields to change. While the "
     "transport plays, the change starts at the next bar.",
     false},
    {"set_key", "Set key",
     "Set the song's key and scale (root pitch class and scale name or 12-character 0/1 mask), "
     "or clear the key with root: null.",
     false},
    {"add_chord", "Add chord",
     "Save a favourite chord to the song. Give step with shape (a chord on a scale step that "
     "follows the scale), or offset with intervals (a chord type a number of semitones above "
     "the key root that keeps its type in every scale), and optional voicing, bass, alter, "
     "moves and name.",
     false},
    {"update_chord", "Update chord",
     "Change the custom name of a favourite chord, its chord, or both. A favourite is one "
     "value: any spec field replaces the whole chord, so give step with shape, or offset with "
     "intervals, and voicing, bass, alter and moves that are not given take their defaults. "
     "With no spec field, only the name changes; name: null clears the custom name.",
     false},
    {"remove_chord", "Remove chord", "Remove a favourite chord from the song.", false},
    {"write_chords", "Write chords",
     "Resolve chords against the song key and write them as plain MIDI notes into a clip in "
     "one change. Each chord names a favoriteId or inline spec fields. With replace: true, "
     "remove the clip's current notes first.",
     false},
    {"replace_chord_block", "Replace chord block",
     "Replace a chord block in a MIDI clip with another chord in one change: remove the notes "
     "of the block and add the notes of the new chord, tagged with its root, at the start of "
     "the block and with the length of its longest note. Give the block's noteIds, and a "
     "favoriteId or inline spec fields.",
     false},
    {"set_clip_arp", "Set clip arpeggiator",
     "Set or update the arpeggiator of a MIDI clip (mode, rate, octaves, gate, steps), or "
     "clear it with clear: true. Give only the fields to change; unset fields keep the clip's "
     "current setting or its default. The arpeggiator plays each chord block as a run without "
     "changing the stored chord notes.",
     false},
    {"set_clip_rhythm", "Set clip rhythm",
     "Set the Rhythm of the melody of a MIDI clip: 16 steps of half a beat, each note, hold or "
     "rest, repeating every 8 beats. clear: true goes back to the default Rhythm. The melody "
     "line notes follow the new Rhythm at once.",
     false},
    {"set_clip_line", "Set clip melody line",
     "Set or clear steps of the melody line of a MIDI clip. velk derives one line note on each "
     "note step of the Rhythm that has a line pitch, and fits it to the chord that sounds "
     "there, so the melody follows later chord changes. read_project shows the line notes in "
     "notesFor with line: true. A stored note with a pitch of 60 or more that is in no chord "
     "block (a hand note) keeps its pitch and blocks the line on its steps; a lower note (a "
     "bass note) does not block the line.",
     false},
    {"add_track", "Add track",
     "Add a track. Types: audio (recorded audio), midi (plays an instrument plugin), hardware "
     "(sends MIDI to an external synth; needs port and channel), group (holds other tracks), "
     "return (a send target).",
     false},
    {"update_track", "Update track",
     "Rename, move, group, mute, or set the volume, the pan, the swing override or the sends "
     "of a track to return tracks. Give only the fields to change.",
     false},
    {"read_midi_clock", "Read MIDI clock",
     "Read which MIDI output ports send MIDI clock (24 per beat, with start, stop and song "
     "position), and the offset of each port in ms. A port that a hardware track plays to "
     "sends clock until set_midi_clock sets it (automatic: true).",
     true},
    {"set_midi_clock", "Set MIDI clock",
     "Turn MIDI clock on or off for a MIDI output port, or set its offset in ms to line up the "
     "hardware with the audio: a positive offset sends the clock later, a negative one "
     "earlier. Give only the fields to change.",
     false},
    {"add_clip", "Add MIDI clip",
     "Add a MIDI clip to a midi or hardware track at start in the arrangement, optionally with "
     "notes. With versionId, the clip goes in that section version, and start is beats from "
     "the section start; the part past the section end does not play, and the result gives "
     "pastSectionEnd. Audio clips come from recordings and imports, so this tool does not make "
     "them.",
     false},
    {"add_audio_clip", "Add audio clip",
     "Add an audio file (a loop, a sample or a bounce) to the arrangement as one audio clip at "
     "start, in one change, as a drop of the file from the file manager in the app does. velk "
     "copies the file into the project, so it plays for everyone. A detected drum loop follows "
     "the song tempo at its original pitch. Other files play at native speed. velk reads WAV, "
     "AIFF, AIFF-C, FLAC, Ogg Vorbis and MP3.",
     false},
    {"update_clip", "Update clip",
     "Move a clip (start or trackId), change its length, trim its start (trimStart), rename "
     "it, or set per-pitch row settings (rows) and automatic clip Fill (fill) on a MIDI clip. "
     "Works for MIDI and audio clips. A clip of a section version stays in its version: start "
     "is beats from the section start, and pastSectionEnd gives the beats past the section "
     "end, which do not play. Give only the fields to change. Notes past the end of a clip "
     "made shorter stay in the clip but do not play, and the result gives notesPastEnd when "
     "there are any.",
     false},
    {"set_clip_loop", "Set clip loop",
     "Set the Start, the End, the Loop switch, or the loop of a MIDI clip, in one change. "
     "Positions are beats of the clip content, as the clip ruler shows them: a note plays at "
     "its start plus the offset that read_project gives. start is the Start marker: the "
     "content beat that plays at the clip start. A clip that loops plays from start to the "
     "loop end, then the loop again and again until the clip ends, so a start before loopStart "
     "is a lead-in that plays once; a start at or after the loop end plays once from start for "
     "the clip length. A loop is at least 0.25 beats (a sixteenth note). end sets the End of a "
     "clip with loop off: the clip plays from start to end once, and gets shorter or longer at "
     "its end. loop turns the loop on or off; the loop keeps its loopStart and loopLength "
     "while it is off. A new MIDI clip loops over its whole length. read_project gives the "
     "loop of a MIDI clip as loop: on, start and length, with these units. An audio clip has "
     "only the Loop switch: give loop alone. With loop false it plays once, also in a scene "
     "that loops; with loop true an audio clip of a scene repeats its loop to the end of the "
     "section. read_project gives loop: false for an audio clip with Loop off. A new audio "
     "clip loops. Give only the fields to change.",
     false},
    {"crop_clip", "Crop clip",
     "Crop a MIDI clip in one change, as Crop Clip (Ctrl+Shift+J) in the app does: delete the "
     "notes that the clip does not play. A clip that does not repeat its loop keeps its notes "
     "from start to end, and its loop moves to that part; a clip that loops keeps them from "
     "the earlier of start and loopStart to the loop end, so a lead-in stays. The kept notes "
     "keep their content beats, a note across the end ends there, and the clip origin (origin "
     "in read_project) becomes the start of the kept part, so the Clip View shows it from "
     "1.1.1. The clip plays as before.",
     false},
    {"duplicate_clip_loop", "Duplicate clip loop",
     "Duplicate the loop of a MIDI clip in one change, as Duplicate Loop (Ctrl+D on the "
     "selected loop brace) in the app does: the loop gets twice as long, the notes that start "
     "in it get a copy one loop length later, and the notes after the loop move later by its "
     "length.",
     false},
    {"split_clip", "Split clip",
     "Split a clip of the arrangement or of a section version at each beat of at inside it, in "
     "one change, as Ctrl+E in the app does at the playhead or at the edges of a time "
     "selection. The clip keeps the part before the first beat, and each other part becomes a "
     "new clip on the same track. A MIDI note moves to the part where it starts, with a new "
     "ID; a note that crosses a split ends there. An audio clip and its takes play on in the "
     "new clips from the same point in their audio, so the song sounds the same; it needs its "
     "audio on this computer.",
     false},
    {"duplicate_time", "Duplicate time",
     "Copy the arrangement from start to end on every track and insert the copy right after "
     "end, in one change, as Duplicate Time (Ctrl+Shift+D) in the app does. Everything at or "
     "after end moves later by end - start, and the gap gets a copy of the time: each clip "
     "part, automation, and each section slot that the time holds. Clips that cross end split "
     "there. A start or end inside a section slot is refused. The reply gives the IDs of the "
     "new clips.",
     false},
    {"paste_time", "Paste time",
     "Copy the arrangement from start to end on every track and insert it at at, in one "
     "change, as Copy Time (Ctrl+Shift+C) and Paste Time (Ctrl+Shift+V) in the app do. "
     "Everything at or after at moves later by end - start, and the gap gets a copy of the "
     "time: each clip part, automation, and each section slot that the time holds. A clip that "
     "crosses at splits there. A start, end or at inside a section slot is refused. The reply "
     "gives the IDs of the new clips.",
     false},
    {"set_crossfade", "Set crossfade",
     "Make, change or end the crossfade between two audio clips that touch on one track, in "
     "one change, as a fade handle dragged across the join in the app does. The clip before "
     "fades out while the clip after fades in over length beats that end at the join. skew and "
     "slope place the one handle of both curves. join moves the join (the end of the clip "
     "before and the start of the clip after) to that beat; the end of the clip after stays. "
     "length 0 ends the crossfade: the clip before keeps no fade out and the clip after starts "
     "with its default fade in. Give only the fields to change.",
     false},
    {"consolidate", "Consolidate",
     "Join the arrangement clips of each track from start to end into one new clip per track "
     "that covers the whole range, gaps included, in one change, as Ctrl+J in the app does. A "
     "MIDI clip gets the notes that start in the range; a note that crosses the end of its "
     "clip or of the range ends there. An audio clip plays a new file that velk renders from "
     "the clips with their clip gain and warp, without the track's devices and mixer. The "
     "parts of the old clips outside the range stay as clips. A track with no clip in the "
     "range gets no clip. A MIDI clip with row settings, Fill, trig conditions, chords, an "
     "arpeggiator or a melody line is refused. The reply gives the new clip IDs.",
     false},
    {"write_notes", "Write notes",
     "Add notes to a MIDI clip. With replace: true, first remove all the clip's stored notes, "
     "so the notes you give are all its stored notes; the rhythm and the line of a melody "
     "stay, so its line notes still play, fitted to the new chords (set_clip_line clears the "
     "line). Note start is in beats from the clip start. A note must start before the clip "
     "end. When the clip gets shorter, notes past its new end stay in the clip but do not "
     "play, and they play again when the clip gets longer. A note at the own position of a "
     "lock trig of its pitch (the same tick) turns that lock trig into the note, with its ID "
     "and locks, and the reply lists it in convertedLockTrigIds; a note elsewhere in the step "
     "of a lock trig is a new note. A note can carry its parameter locks, with the keys and "
     "rules of set_locks, so the notes and their locks are one change.",
     false},
    {"update_notes", "Update notes",
     "Change the pitch, start, length, velocity, chance, condition, or repeat of existing "
     "notes, and remove notes, in one change. Note IDs stay the same. Give only the fields to "
     "change; to transpose, give each note its new pitch. A note must start before the clip "
     "end. When the clip gets shorter, notes past its new end stay in the clip but do not "
     "play, and they play again when the clip gets longer.",
     false},
    {"duplicate", "Duplicate clips",
     "Copy MIDI or audio clips with their notes, in one change. The copies go in the "
     "arrangement: the clips keep their distances, the earliest goes at start, and count "
     "places that many copies back to back. A copy of a clip of a section version stays in its "
     "version, and start is beats from the section start. trackId puts every copy on that "
     "track; by default each copy goes on its clip's track.",
     false},
    {"make_section", "Make section",
     "Make a section (as Intro or Drop) from the arrangement beats start to start+length. The "
     "arrangement clips in the range become the clips of its version A, and a slot plays "
     "version A there, so the song sounds the same. The range must hold whole clips and must "
     "not overlap a slot.",
     false},
    {"add_version", "Add version",
     "Add a version to a section, as a copy of the clips and notes of another version of it. "
     "It gets the next free letter. No slot plays it until add_slot or set_slot_version.",
     false},
    {"add_slot", "Add slot",
     "Play a section version in the arrangement at beat start: where a slot starts or ends, "
     "after the last slot, or in a gap. The later slots move right as far as they must, so no "
     "slot is overwritten.",
     false},
    {"duplicate_slot", "Duplicate slot",
     "Add a slot right after a slot, that plays the same version. The later slots move right.",
     false},
    {"set_slot_version", "Set slot version",
     "Play another version of the same section in a slot, for everyone.", false},
    {"make_unique", "Make unique",
     "Copy the version of a slot to a new letter, and play the copy in that slot. After this, "
     "an edit in the slot's clips plays only there, not in the other slots that played the "
     "same version.",
     false},
    {"use_version", "Use version",
     "Play a version in the slots of its section, for everyone: in slotIds, else in every slot "
     "of the section. One change.",
     false},
    {"delete_versions", "Delete versions",
     "Delete section versions and their clips, in one change: versionIds, or the unused "
     "versions of sectionId. It keeps a version that a slot plays, a version that a person or "
     "an agent plays or works on now, and the last version of a section; kept names each one "
     "with the reason. The user can revert the delete.",
     false},
    {"remove_slot", "Remove slot",
     "Remove a slot from the arrangement. The later slots move left by its length. Its version "
     "and clips stay.",
     false},
    {"record", "Record",
     "Record inputs as loop takes: takes passes of a loop of bars bars. Each track records its "
     "own input, all in one recording: an audio track an audio input, a midi or hardware track "
     "a MIDI input. While the transport plays, the loop starts at the next bar line; while it "
     "is stopped, after a count-in. The engine runs the timing. The call answers when the "
     "first take starts, with its start beat. Each pass goes into the project when it ends, "
     "all in your turn. On an audio track it is a take of one audio clip: the newest take "
     "plays, and choose_take picks another; the user hears the takes after the recording ends. "
     "On a midi or hardware track its notes go into one MIDI clip over the loop, and the user "
     "hears them in the next pass. The others in the project hear each pass in the next pass. "
     "read_project gives the inputs, the tracks that the user armed, and the recording state.",
     false},
    {"stop_recording", "Stop recording",
     "End your recording now. The pass in progress of each track joins its clip. Answers when "
     "the takes are in the project, with the clip IDs. A recording that the user started stops "
     "only from the app.",
     false},
    {"capture", "Capture",
     "Keep what the user just played on the audio and MIDI inputs, as the app's Capture button "
     "does. The app records the inputs at all times, so no Record is needed first. Each audio "
     "input that played goes in one audio clip, with the silence at its start cut, and the "
     "notes of each MIDI input go in one MIDI clip that starts at its first note. Each clip "
     "goes on the track that recorded its input last, or on a new audio or MIDI track, as a "
     "change of your turn. A silent audio input or a MIDI input with no notes gives no clip.",
     false},
    {"export_mix", "Export mix",
     "Write the mix of the song to a new WAV file. The file plays the song as everyone hears "
     "it: the main version of each slot and mute for everyone, not the user's Solo or M. It "
     "runs from beat 0 (bar 1) to the end of the last clip, plus 2 bars for tails, at the "
     "sample rate of the app's audio, so it lines up with the files of export_stems. Hardware "
     "tracks are not in the file: leftOut names them. The call answers when the file is "
     "written, with start (the beat where the file starts: always 0), its length in seconds, "
     "its peak and RMS level in dBFS (null when silent), clipped (the count of samples at or "
     "above full scale), silent (no sample above 0), and faults: what the file plays "
     "differently from the song. A fault is playedPrint (a device that does not play on this "
     "computer: its track played its cached print), missingClipFile (an audio clip whose file "
     "is not on this computer: silence there), missingSample (a Sampler whose sample is not on "
     "this computer: it is silent) or readFailures (count reads of the track's audio files "
     "failed during the render: the file has gaps there). complete is true when there are no "
     "faults and no leftOut. A plug-in that does not open and has no print refuses the export. "
     "velk does not write over a file, so give a path where no file is. An export is not a "
     "change and is not in your turn.",
     false},
    {"export_stems", "Export stems",
     "Write one WAV file for each track into a new folder, to send the song to a mixing "
     "engineer or to another DAW. The files play the song as everyone hears it, as export_mix "
     "does: the main version of each slot and mute for everyone, not the user's Solo or M. "
     "Every file runs from beat 0 (bar 1) to the end of the last clip, plus 2 bars for tails, "
     "at the sample rate of the app's audio, so the files and the file of export_mix line up "
     "when they start at bar 1. Each file is NN <track>.wav, numbered in track order. With "
     "effects false (the default), the file of a track holds the track's output with its "
     "devices, volume and pan, into Main with no devices at 0 dB; with effects true, it also "
     "holds the returns that the track sends to, and the devices and volume of Main. A track "
     "in a group gives its own output, not the group's. The file of a group holds its tracks, "
     "the file of a return holds what the tracks send to it, and the file of Main is the mix. "
     "With a list of tracks, the file of each listed track is the same file that \"all\" "
     "writes for it. With effects false, the files of \"all\" for the tracks that go to Main "
     "directly (a group, not the tracks in it) and for the returns sum to the input of Main. "
     "Hardware tracks get no file: leftOut names them (an empty list when there are none). The "
     "call answers when the files are written, with start (always 0), seconds, sampleRate, and "
     "files: one entry per track in track order, with trackId, track (its name), path, and "
     "peakDb, rmsDb, clipped, silent and faults as export_mix gives them for its file. "
     "complete of a file is true when it has no faults. A track that cannot sound as the song "
     "has it on this computer (a plug-in that does not open and has no print) gets refused, "
     "the reason, and no file; the other files are still written. complete is true when no "
     "file is refused or has faults and there is no leftOut. When every track is refused, the "
     "call fails and writes no folder. velk does not write over files, so give a folder path "
     "where nothing is. An export is not a change and is not in your turn.",
     false},
    {"play", "Play",
     "Start the user's transport, from beat when given, else from the playhead. When the user "
     "armed a recording that waits for play, or Record is on, play also starts that recording, "
     "from the insert marker. A start beat is refused while a recording runs or Record is on. "
     "The transport is personal: only this computer hears it (and the people who listen "
     "together with the user). It is not a change of the song, so it is not in your turn or in "
     "History. The answer is playing and the playhead beat.",
     false},
    {"stop", "Stop",
     "Stop the user's transport. Stop also ends your recording. Stop is refused while the user "
     "records or Record is on: only the user can stop that recording, in the app. The "
     "transport is personal: it is not a change of the song, so it is not in your turn or in "
     "History. The answer is playing and the playhead beat.",
     false},
    {"locate", "Locate",
     "Move the user's playhead to a beat. While the transport plays, it plays on from there. "
     "Locate is refused while a recording runs or Record is on. The playhead is personal: it "
     "is not a change of the song, so it is not in your turn or in History. The answer is "
     "playing and the playhead beat.",
     false},
    {"midi_panic", "MIDI Panic",
     "Stop every stuck note: send All Sound Off, Reset All Controllers and All Notes Off on "
     "the 16 channels of each MIDI output of this computer, and end each note of velk's own "
     "instruments. A song note that sounds stays silent until its next start, also while the "
     "transport plays. MIDI Panic is personal: it is not a change of the song, so it is not in "
     "your turn or in History. The answer names the MIDI outputs.",
     false},
    {"send_test_note", "Send test note",
     "Play a short C3 (note 60 for 250 ms) on a MIDI output of this computer, to check that "
     "the hardware on that port gets MIDI from velk. A test note is personal: it is not a "
     "change of the song, so it is not in your turn or in History.",
     false},
    {"set_loop", "Set loop",
     "Set the loop of the user's transport, or read it: give no field to only read it. Give "
     "only the fields to change; the loop is whole bars. With on: true the transport plays the "
     "loop at once. With on: false playback continues past the song end until Stop. The loop "
     "is personal: only this computer hears it (and the people who listen together with the "
     "user). It is not a change of the song, so it is not in your turn or in History. The "
     "answer is the loop as it is now. The loop cannot change while a recording runs.",
     false},
    {"set_audio_warp", "Set audio warp",
     "Set Warp, the source BPM or the warp mode of the active audio source. Warp follows the "
     "song tempo and preserves pitch, except in the repitch mode. Source BPM changes the "
     "number of beats in the same source duration; the warp markers keep their places in it.",
     false},
    {"edit_warp_marker", "Edit warp marker",
     "Add, move or delete a warp marker of a warped audio clip. A marker pins a frame of the "
     "audio to a beat of the clip's warp map, so the audio between two markers stretches to "
     "fit. Add one with clipId, frame and beat. Move a marker with markerId and beat (the "
     "audio moves with it), or frame (the audio moves under it). Delete it with markerId and "
     "delete. Set the tempo of the segment that ends at it with markerId and segmentBpm, or of "
     "the first segment with segmentBpm alone. read_project lists warpMarkers with their IDs, "
     "frames and beats, and counts in hiddenWarpMarkers the markers that two edits at once "
     "left with no room, which play no part until a neighbour moves. Each marker change is its "
     "own change, so a Revert of one keeps the others.",
     false},
    {"choose_take", "Choose take",
     "Choose the take that a recorded audio clip plays. Give the take ID from read_project, or "
     "its number from 1 in take order.",
     false},
    {"list_comments", "List comments",
     "List the messages of the project chat, with their replies, quotes and reactions. A "
     "message with a place in the song is a to-do: its entry gives the place (at and end as "
     "bar.beat, start in beats, the track, the clip with clipBeat in beats from the clip "
     "start, and the section and version of its slot), one entry per slot that plays it. A "
     "message with no place is chat (chat: true). By default the list has the open to-dos and "
     "each thread where a message mentions you (mentions: true) that you did not answer yet. A "
     "to-do with for names the other agents that it asks to act: leave it to them. all: true "
     "lists every message, also Done and removed ones.",
     true},
    {"add_comment", "Add comment",
     "Write a message in the project chat, for the people and agents of the project. Without "
     "start, it is chat with no place. With start, it is a to-do at that place: start and "
     "length are beats in the arrangement. With clipId, it goes on that clip and moves with "
     "it. With trackId, it goes on the clip of that track that plays at start, else on the "
     "track. Without either, it goes on the song. A message is not a change: it is not in a "
     "turn, and Revert does not remove it.",
     false},
    {"answer_comment", "Answer comment",
     "Reply to a message. The reply names your turn, so the History row of your change and the "
     "message point at each other. Answer after you make the change, in the same turn. quote "
     "shows the line you answer above your reply.",
     false},
    {"resolve_comment", "Resolve comment",
     "Mark a to-do as Done, with the turn of the change that answers it, or open it again with "
     "resolved: false. A Revert of that turn opens it again. A chat message (no place) cannot "
     "be Done.",
     false},
    {"react", "React",
     "Put an emoji on a message or a reply, or take yours back with on: false. Each author has "
     "one state per message and emoji. Put 👀 on a message that mentions you while you work on "
     "it, and take it back when you answer.",
     false},
    {"list_plugins", "List plugins",
     "List the installed plugins that add_device loads: format, uid, name, vendor, and whether "
     "it is an instrument. Give query to keep only plugins whose name or vendor contains it.",
     true},
    {"list_presets", "List presets",
     "List the presets that load_preset loads, by the IDs that the user's Browser shows: the "
     "factory presets of velk's devices, then the preset files (.aupreset, .vstpreset) of the "
     "installed plugins, in the vendor's order. Each has id, name, device (the device or "
     "plugin it belongs to), brand, kind (instrument or effect), format (builtin, au or vst3) "
     "and type (what the preset is for, or null when velk does not know it). Give query to "
     "keep only presets whose name, device or brand holds every word of it.",
     true},
    {"load_preset", "Load preset",
     "Add a device with a preset from list_presets to the chain of a track, or into a chain of "
     "a rack (chainId from read_project), at index or after the devices it has, in one change. "
     "A plugin preset adds the plugin with the preset's state; the project keeps a copy of "
     "that state.",
     false},
    {"add_synth", "Add Synth",
     "Add the built-in Synth to a MIDI track or a rack chain on that track. Choose a factory "
     "preset or omit preset for the default sound.",
     false},
    {"add_device", "Add device",
     "Add a device to the chain of a track, or into a chain of a rack (chainId from "
     "read_project), at index or after the devices it has. Get plugin format and uid from "
     "list_plugins. For a built-in device, use format builtin and uid eq, compressor, limiter, "
     "utility, saturator, clipper, delay, reverb, transientShaper, drums, sampler or synth; "
     "add_synth adds the Synth with a factory preset. Remove a device with delete.",
     false},
    {"update_device", "Update device",
     "Turn a device on or off, or move it: to another place in its chain (index), into a chain "
     "of a rack (chainId), or out of a rack to a track's chain (trackId), in one change. Give "
     "only the fields to change.",
     false},
    {"read_device", "Read device",
     "List the params of a device: id, name, unit, the current value as text in real units (as "
     "\"800 Hz\"), and value, the normalised number (0 to 1) that the project holds, or null "
     "when the device's own state sets it. Large plugins have thousands of params: give query "
     "to find params by name, and offset and limit to page. Set params with set_device_params. "
     "A rack lists its 16 macros. With no velk engine, only a rack can be read.",
     true},
    {"set_device_params", "Set device params",
     "Set params of a device, in one change. Give text in real units, as the plugin shows them "
     "(as \"800 Hz\", \"-6 dB\", \"35 %\" or a choice name), or value, the normalised number "
     "from 0 to 1. value null gives the param back to the device's own state. The plugin "
     "converts the text, so check the text in the result. Get param ids from read_device. On a "
     "rack, the params are its macros: id is the macro number, as \"1\", and value sets the "
     "macro. A param that a macro maps plays the macro, so it is refused: set the macro, or "
     "unmap the param with unmap_macro. With no velk engine, only a rack can be set.",
     false},
    {"group_devices", "Group devices",
     "Put devices that are next to each other in one chain into a new rack, in one change. "
     "When the devices are already the chain of a rack, it gives that rack and changes "
     "nothing. The rack takes their place and plays them in series, in the order they had, as "
     "its first chain. add_chain adds more chains. It has 16 macros: map_macro maps a param to "
     "one. Ungroup undoes it.",
     false},
    {"add_chain", "Add chain",
     "Add a chain to a rack, after its other chains, in one change. Add devices to it with "
     "add_device (chainId). When a chain of a rack has a key, the rack is a drum rack: its "
     "chains play in parallel and their outputs add, and a note goes only to the chains whose "
     "key holds it, changed to their plays note. A chain with no key in a drum rack gets no "
     "notes. A note of a chain with a choke group stops the sound of the other chains of that "
     "group. In a rack with no keys, each new chain receives the same audio and notes. Their "
     "outputs add. Older racks keep their original sound. In Steps, each chain whose key is "
     "one note is a row (a pad), with the chain's name.",
     false},
    {"update_chain", "Update chain",
     "Rename a chain of a rack, or set or clear its key, its plays note or its choke group, in "
     "one change (see add_chain). Give only the fields to change. A parameter lock on a device "
     "in a keyed chain holds per note of the chain's key, as a lock on a Drums voice holds per "
     "voice.",
     false},
    {"load_sample_pad", "Load sample pad",
     "Copy an audio file into the project and load it onto a drum rack pad in one change. Give "
     "rackId to add a pad (with plays set to 60 and a Sampler) or replace an existing pad's "
     "sample, or trackId to create a new drum rack with that pad on a MIDI track. Without "
     "note, picks the first free note from 36 (C1) up.",
     false},
    {"set_device_sample", "Set device sample",
     "Copy an audio file into the project and replace a Sampler device's sample in one change, "
     "or pass path: null to clear it.",
     false},
    {"ungroup", "Ungroup",
     "Take the devices of a rack's first chain out of the rack, to its place, and remove the "
     "rack with its chains. Ungroup requires an ordinary rack. Each chain after the first must "
     "be empty and inactive. An empty parallel chain passes dry audio and prevents Ungroup. "
     "Each param that a macro drove keeps the value that it plays now.",
     false},
    {"map_macro", "Map macro",
     "Map a param of a device inside a rack to a macro of the rack, or change the range of its "
     "mapping. The macro moves the param from min to max; max below min inverts it. A param "
     "has one macro: the rack nearest to the device wins. Without value, a macro that maps "
     "nothing else takes the value that keeps the param where it is. When a macro of an outer "
     "rack drives this macro, its own value does not play: without min and max, the range is "
     "set so the param stays where it is. The result gives the value and the range. Set a "
     "macro with set_device_params on the rack, or with value here.",
     false},
    {"unmap_macro", "Unmap macro",
     "Remove the mapping of a param from a rack's macros. The param keeps the value that it "
     "plays now.",
     false},
    {"rename_macro", "Rename macro", "Name a macro of a rack. An empty name removes the name.",
     false},
    {"clear_macro", "Clear macro",
     "Remove the name, the value and every mapping of a macro of a rack, in one change.", false},
    {"set_macro_count", "Set macro count",
     "Set how many macros a rack shows, from 1 to 16 (default 8). Shrinking refuses slots that "
     "still map parameters.",
     false},
    {"set_macro_kind", "Set macro kind",
     "Set whether a rack macro acts as a continuous knob or a two-state button.", false},
    {"add_variation", "Add variation",
     "Save the rack's current macro values as a new named variation.", false},
    {"recall_variation", "Recall variation",
     "Recall a rack variation: writes all of its stored macro values in one change.", false},
    {"rename_variation", "Rename variation", "Rename a variation of a rack.", false},
    {"overwrite_variation", "Overwrite variation",
     "Save the rack's current macro values into an existing variation.", false},
    {"delete_variation", "Delete variation", "Delete a variation of a rack.", false},
    {"set_locks", "Set locks",
     "Set or clear parameter locks on one or more notes, in one change. Keys are "
     "\"<deviceId>/<param>\" (for a rack macro, \"<rackId>/<macro>\", 1 to 16). Values are "
     "normalised from 0 to 1; null clears that lock. A lock holds from the note's start until "
     "the next played note on the track, across clips, then the unlocked value returns. A lock "
     "on a Drums voice param (\"<deviceId>/<voice>.<param>\", for example \"1.decay\") holds "
     "per voice: until the next played note of the note's pitch, so a note of another voice "
     "does not end it. It plays only on a note of that voice: on a note of another voice it is "
     "kept but does not play. A direct param lock wins over a macro lock on the same param.",
     false},
    {"clear_locks", "Clear locks",
     "Clear every parameter lock on one or more notes, in one change.", false},
    {"add_lock_trigs", "Add lock trigs",
     "Place lock trigs in a MIDI clip, in one change: steps that play their parameter locks "
     "and no note. A lock trig holds its locks with the rule of a note lock, until the next "
     "trig that plays in its scope (a note or a lock trig), and restarts no envelope. Chance "
     "and condition apply to it; a lock trig that skips applies nothing. A step holds one "
     "trig: entries on one step are one lock trig, and on a step that holds a trig of that "
     "pitch, the locks go on that trig, which the reply lists in mergedIntoNoteIds. A note "
     "that write_notes puts at the position of a lock trig turns it into a note with its ID "
     "and locks, and the reply of write_notes lists it in convertedLockTrigIds. Move a lock "
     "trig with update_notes and set its locks with set_locks.",
     false},
    {"remove_lock_trigs", "Remove lock trigs",
     "Remove lock trigs with their locks, in one change. A note is refused: remove notes with "
     "update_notes or delete.",
     false},
    {"delete", "Delete",
     "Delete tracks, clips, notes, scenes, or devices by ID, in one change. Deleting a track "
     "hides its clips. velk keeps the data, so the user can revert the delete.",
     false},
    {"revert_turn", "Revert turn",
     "Revert every change of one turn, in one action, keeping later edits by anyone. Leave out "
     "turnId to revert the last turn of this connection that is not reverted. The Revert is "
     "part of your current turn, so it can be reverted too.",
     false},
    {"end_turn", "End turn",
     "End your current turn when you finish the user's request. Your next change starts a new "
     "turn, so the user can revert each request on its own.",
     false},
};

static_assert(std::size(kCatalogue) == kToolCount);

}  // namespace

std::span<const CatalogueEntry> catalogue() { return kCatalogue; }

}  // namespace velk::mcp::args
