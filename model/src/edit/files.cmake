# The song edits: the refusals, field patches, deletion and the edits of the song.
list(APPEND velk_model_sources
    src/edit/clips.cpp
    src/edit/delete.cpp
    src/edit/error.cpp
    src/edit/notes.cpp
    src/edit/set.cpp
    src/edit/song_edit.cpp
    src/edit/tracks.cpp)
list(APPEND velk_model_test_sources
    tests/edit/error_test.cpp
    tests/edit/main_road_test.cpp
    tests/edit/set_test.cpp
    tests/edit/song_edit_test.cpp)
