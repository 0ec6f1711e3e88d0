# The offline render: render files, levels, FLAC prints, loop renders and the
# session's "render".
list(APPEND velk_engine_sources
    src/render/render.cpp
    src/render/session_render.cpp)
list(APPEND velk_engine_test_sources
    tests/render/render_test.cpp
    tests/render/session_render_test.cpp)
list(APPEND velk_engine_bench_sources bench/render_bench.cpp)
