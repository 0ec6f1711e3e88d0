# Turns in the history: grouping changes by turn, what reverts kept, and the
# one-line text of a turn.
list(APPEND velk_model_sources
    src/turns/turns.cpp
    src/turns/kept_index.cpp
    src/turns/labels.cpp)
list(APPEND velk_model_test_sources
    tests/turns/turns_test.cpp
    tests/turns/kept_index_test.cpp
    tests/turns/labels_test.cpp)
