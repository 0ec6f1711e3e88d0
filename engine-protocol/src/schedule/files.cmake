list(APPEND velk_engine_protocol_graph_sources
    src/schedule/check.cpp)
list(APPEND velk_engine_protocol_graph_test_sources
    tests/schedule/check_test.cpp)
