list(APPEND velk_model_sources
    src/harmony/harmony.cpp)
