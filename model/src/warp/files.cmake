list(APPEND velk_model_sources
    src/warp/timing.cpp
    src/warp/warp.cpp)
