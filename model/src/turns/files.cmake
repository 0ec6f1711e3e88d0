# Turns in the history: grouping changes by turn and the kept line.
list(APPEND velk_model_sources
    src/turns/turns.cpp)
list(APPEND velk_model_test_sources
    tests/turns/turns_test.cpp)
