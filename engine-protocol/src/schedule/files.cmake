list(APPEND velk_engine_protocol_graph_sources
    src/schedule/check.cpp
    src/schedule/notes.cpp
    src/schedule/patch.cpp
    src/schedule/twin.cpp
    src/schedule/value.cpp)
list(APPEND velk_engine_protocol_graph_test_sources
    tests/schedule/check_test.cpp
    tests/schedule/notes_test.cpp
    tests/schedule/patch_test.cpp
    tests/schedule/twin_test.cpp
    tests/schedule/value_test.cpp)
