# Latency compensation: the padding delay, the path model that computes its
# paddings and the coarse path latencies of a graph.
list(APPEND velk_engine_sources
    src/compensation/delay_plugin.cpp
    src/compensation/paths.cpp)
list(APPEND velk_engine_test_sources
    tests/compensation/delay_plugin_test.cpp
    tests/compensation/paths_test.cpp)
