# The pieces of the offline render: render files, levels, FLAC prints and
# loop renders.
list(APPEND velk_engine_layers "render: protocol core")
list(APPEND velk_engine_sources src/render/render.cpp)
list(APPEND velk_engine_test_sources tests/render/render_test.cpp)
list(APPEND velk_engine_bench_sources bench/render_bench.cpp)
