# The projection: the accepted graph brought into the playback model, graph
# staging for bar lines, and the session's graph loads and updates.
list(APPEND velk_engine_sources
    src/projection/projection.cpp
    src/projection/staging.cpp
    src/projection/session_graph.cpp)
list(APPEND velk_engine_test_sources
    tests/projection/projection_test.cpp
    tests/projection/staging_test.cpp
    tests/projection/session_graph_test.cpp)
list(APPEND velk_engine_sources
    src/projection/switched.cpp
    src/projection/publish_switches.cpp)
list(APPEND velk_engine_test_sources
    tests/projection/switched_test.cpp
    tests/projection/publish_switches_test.cpp)
list(APPEND velk_engine_sources src/projection/projection_records.cpp)
list(APPEND velk_engine_sources src/projection/hosted.cpp)
list(APPEND velk_engine_test_sources tests/projection/hosted_test.cpp)
list(APPEND velk_engine_test_sources tests/projection/projection_records_test.cpp)
