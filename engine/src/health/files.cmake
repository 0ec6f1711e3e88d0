# The process-wide audio health counters that the audio thread writes and
# "health.read" takes.
list(APPEND velk_engine_layers "health:")
list(APPEND velk_engine_sources src/health/audio_health.cpp)
list(APPEND velk_engine_test_sources tests/health/audio_health_test.cpp)
