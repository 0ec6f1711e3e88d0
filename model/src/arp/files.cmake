list(APPEND velk_model_sources
    src/arp/arpeggio.cpp)
list(APPEND velk_model_test_sources
    tests/arp/arpeggio_test.cpp)
