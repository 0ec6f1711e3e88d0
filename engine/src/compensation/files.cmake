# Latency compensation: the padding delay, the path model that computes its
# paddings and the coarse path latencies of a graph, and the route taps whose
# readers a padding delay compensates.
list(APPEND velk_engine_layers "compensation: protocol core playback")
list(APPEND velk_engine_sources
    src/compensation/delay_plugin.cpp
    src/compensation/paths.cpp
    src/compensation/tap.cpp)
list(APPEND velk_engine_test_sources
    tests/compensation/delay_plugin_test.cpp
    tests/compensation/paths_test.cpp
    tests/compensation/tap_test.cpp)
