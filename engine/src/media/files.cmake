# Media files: the WAV export of renders and the decoded clip-file cache.
list(APPEND velk_engine_layers "media: protocol core")
list(APPEND velk_engine_sources
    src/media/wav_export.cpp
    src/media/clip_files.cpp)
list(APPEND velk_engine_test_sources
    tests/media/wav_export_test.cpp
    tests/media/clip_files_test.cpp)
