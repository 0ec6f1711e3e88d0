// A scripted stand-in for velk-engine, for what the real engine cannot show
// on demand. It speaks the engine's framing on descriptor 3 and follows the
// script named by its first argument:
//
//   ok              answers every command with success
//   devices         like ok, and reports one audio device right after hello
//   protocol4       announces protocol 4
//   malformed       sends a frame that is not JSON after hello
//   mute-ping       answers the launch, then never answers "ping"
//   hang-mid-reply  answers the launch, then writes half of a reply and sleeps
//   spin            answers the launch, then keeps its main thread busy
//   no-render       answers everything but "render"
//   log             writes lines to its standard error, then behaves as ok
//   crash-editor    dies without a crash report on "editor.open"
//   crash-device    reports a device loading on "graph.load", sends a crash
//                   datagram naming it on descriptor 5 and aborts

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

namespace {

constexpr int kControl = 3;
constexpr int kCrash = 5;

bool read_exact(char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t got = ::read(kControl, p, n);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

void write_all(const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(kControl, p, n);
    if (put <= 0) _exit(3);
    p += put;
    n -= static_cast<std::size_t>(put);
  }
}

void send(std::string_view payload) {
  const auto n = static_cast<std::uint32_t>(payload.size());
  const char header[4] = {static_cast<char>(n & 0xff), static_cast<char>((n >> 8) & 0xff),
                          static_cast<char>((n >> 16) & 0xff), static_cast<char>(n >> 24)};
  write_all(header, 4);
  write_all(payload.data(), payload.size());
}

// The value of "type" and "id" of one compact command object.
std::string field(const std::string& text, std::string_view key) {
  const std::string needle = "\"" + std::string(key) + "\":";
  const auto at = text.rfind(needle);
  if (at == std::string::npos) return {};
  auto start = at + needle.size();
  if (text[start] == '"') {
    const auto end = text.find('"', start + 1);
    return text.substr(start + 1, end - start - 1);
  }
  auto end = text.find_first_of(",}", start);
  return text.substr(start, end - start);
}

std::string reply(const std::string& id) {
  return "{\"type\":\"reply\",\"id\":" + id + ",\"error\":null}";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string script = argc > 1 ? argv[1] : "ok";
  ::signal(SIGPIPE, SIG_IGN);
  if (script == "log") {
    std::fprintf(stderr, "engine starting\n");
    std::string long_line(5000, 'x');
    std::fprintf(stderr, "%s\n", long_line.c_str());
    std::fprintf(stderr, "bad \xff byte\nlast line without end");
    std::fflush(stderr);
    ::close(2);
  }
  const std::string protocol = script == "protocol4" ? "4" : "5";
  send("{\"type\":\"hello\",\"protocol\":" + protocol + ",\"engineVersion\":\"fake\"}");
  if (script == "devices") {
    send(
        "{\"type\":\"audio.devices\",\"audio\":[{\"driver\":\"ALSA\",\"name\":\"Card\","
        "\"defaultInput\":false,\"inputs\":[],\"outputs\":[\"out 1\"],\"sampleRates\":[48000],"
        "\"bufferSizes\":[256],\"inputSampleRates\":[],\"inputBufferSizes\":[]}],"
        "\"midiInputs\":[],\"midiOutputs\":[]}");
  }
  if (script == "malformed") send("this is not json");
  bool launched = false;
  for (;;) {
    char header[4];
    if (!read_exact(header, 4)) return 0;
    const std::uint32_t n =
        static_cast<std::uint8_t>(header[0]) | (static_cast<std::uint8_t>(header[1]) << 8) |
        (static_cast<std::uint8_t>(header[2]) << 16) |
        (static_cast<std::uint32_t>(static_cast<std::uint8_t>(header[3])) << 24);
    std::string text(n, '\0');
    if (!read_exact(text.data(), n)) return 0;
    const std::string type = field(text, "type");
    const std::string id = field(text, "id");
    if (type == "shutdown") {
      send(reply(id));
      return 0;
    }
    if (launched && script == "mute-ping" && type == "ping") continue;
    if (launched && script == "hang-mid-reply") {
      const std::string half = reply(id);
      const auto size = static_cast<std::uint32_t>(half.size());
      const char h[4] = {static_cast<char>(size), 0, 0, 0};
      write_all(h, 4);
      write_all(half.data(), half.size() / 2);
      for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (launched && script == "spin") {
      volatile std::uint64_t x = 0;
      for (;;) x = x + 1;
    }
    if (type == "render" && script == "no-render") continue;
    if (type == "editor.open" && script == "crash-editor") {
      ::signal(SIGSEGV, SIG_DFL);
      ::raise(SIGSEGV);
    }
    if (type == "graph.load" && script == "crash-device") {
      send(
          "{\"type\":\"device.status\",\"device\":\"synth-a\",\"status\":\"loading\","
          "\"latency\":0,\"error\":null}");
      send(
          "{\"type\":\"device.status\",\"device\":\"synth-b\",\"status\":\"loading\","
          "\"latency\":0,\"error\":null}");
      const std::string crash =
          "{\"type\":\"crash\",\"signal\":\"SIGSEGV\",\"device\":\"synth-b\"}";
      ::send(kCrash, crash.data(), crash.size(), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ::signal(SIGSEGV, SIG_DFL);
      ::raise(SIGSEGV);
    }
    send(reply(id));
    if (type == "app.active") launched = true;
  }
}
