# The song edits: the refusals, field patches, deletion and the edits of the song.
list(APPEND velk_model_sources
    src/edit/error.cpp
    src/edit/set.cpp)
list(APPEND velk_model_test_sources
    tests/edit/error_test.cpp
    tests/edit/set_test.cpp)
