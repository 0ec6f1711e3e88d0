# The engine's two channels to the app: the frame writer, the control channel,
# the stream channel and the meters layout it publishes.
list(APPEND velk_engine_layers "channels: protocol core")
list(APPEND velk_engine_sources
    src/channels/frame_writer.cpp
    src/channels/control_channel.cpp
    src/channels/stream_channel.cpp
    src/channels/meters_publisher.cpp)
list(APPEND velk_engine_test_sources
    tests/channels/frame_writer_test.cpp
    tests/channels/control_channel_test.cpp
    tests/channels/stream_channel_test.cpp
    tests/channels/meters_publisher_test.cpp)
