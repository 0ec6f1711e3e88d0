# The cut rules of the replicated state live beside its other sources.
list(APPEND velk_model_sources
    src/state/cuts/held.cpp
    src/state/cuts/hold.cpp
    src/state/cuts/markers.cpp
    src/state/cuts/observe.cpp
    src/state/cuts/watch.cpp)
list(APPEND velk_model_test_sources
    tests/state/cuts/held_test.cpp
    tests/state/cuts/hold_test.cpp
    tests/state/cuts/markers_test.cpp
    tests/state/cuts/observe_test.cpp
    tests/state/cuts/watch_test.cpp)
