#pragma once
// One requested change of the song, as a gesture, a command or an agent's
// tool call makes it. Building it against a host reads the song once and
// returns the operations of one change, or the refusal the asker reads;
// nothing is applied while it builds.

#include <optional>
#include <variant>
#include <vector>

#include "velk/base/str.hpp"
#include "velk/model/edit/built.hpp"
#include "velk/model/edit/clips.hpp"
#include "velk/model/edit/edit_source.hpp"
#include "velk/model/edit/notes.hpp"
#include "velk/model/edit/tracks.hpp"
#include "velk/model/id.hpp"
#include "velk/model/json/text.hpp"

namespace velk::model::edit {

struct SongEdit {
  struct AddTrack {
    json::Text name;
    schema::TrackType kind;
    tracks::TrackPlace place;
    std::optional<id::TrackId> group;
  };
  struct ToggleClipsEnabled {
    std::vector<id::ClipId> clips;
  };
  struct SetClipsEnabled {
    std::vector<id::ClipId> clips;
    bool enabled = true;
  };
  struct RenameDevice {
    id::DeviceId device;
    json::Text name;
  };
  struct Delete {
    std::vector<Str> ids;
  };
  struct AddMidiClip {
    clips::NewMidiClip clip;
  };
  struct WriteNotes {
    id::ClipId clip;
    std::vector<notes::NewNote> notes;
    bool replace = false;
  };
  std::variant<AddTrack, ToggleClipsEnabled, SetClipsEnabled, RenameDevice, Delete, AddMidiClip,
               WriteNotes>
      v;

  // The operations of one change against the host's song, with the trims of
  // patched MIDI clips lowered; or the refusal.
  BuildResult build(EditSource& host) const;
  // The edit function of the variant.
  BuildResult build_ops(EditSource& host) const;
  // The edit's own history name; none leaves the name to the committing host.
  std::optional<json::Text> name() const;
};

}  // namespace velk::model::edit
