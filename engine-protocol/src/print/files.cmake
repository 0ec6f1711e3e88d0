list(APPEND velk_engine_protocol_graph_sources
    src/print/prints.cpp)
list(APPEND velk_engine_protocol_graph_test_sources
    tests/print/prints_test.cpp)
