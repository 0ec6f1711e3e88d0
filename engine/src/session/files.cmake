# The session: the one object that answers the app's commands, in one
# folder with its parts: its graph loads and updates, its offline render, the
# engine hooks it installs at "init" (the stream clock, the transport output,
# the stamp nodes and the binding of padding delays), the cycle watch and the
# health baselines of "health.read", and the hooks a test program hands it.
list(APPEND velk_engine_layers
     "session: protocol health core channels schedule media render playback compensation clips devices projection")
list(APPEND velk_engine_sources
    src/session/session.cpp
    src/session/session_graph.cpp
    src/session/session_render.cpp
    src/session/engine_hooks.cpp
    src/session/cycle_watch.cpp
    src/session/health_baselines.cpp)
list(APPEND velk_engine_test_sources
    tests/session/session_test.cpp
    tests/session/session_graph_test.cpp
    tests/session/session_render_test.cpp
    tests/session/session_limits_test.cpp
    tests/session/session_instruments_test.cpp
    tests/session/engine_hooks_test.cpp
    tests/session/cycle_watch_test.cpp
    tests/session/health_baselines_test.cpp)
list(APPEND velk_engine_bench_sources bench/song_scale_bench.cpp)
