#include "velk/engine/shell/crash.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <boost/json.hpp>
#include <string>
#include <thread>

#include "support/engine_process.hpp"

namespace {

namespace crash = velk::engine::crash;
using velk::engine::testing::buildIdOf;
using velk::engine::testing::ConsentBlock;
using velk::engine::testing::EngineProcess;
using velk::engine::testing::programPath;
using velk::engine::testing::SpawnOptions;

std::string build(const crash::Report& report) {
  static char buffer[crash::kReportSize];
  const std::size_t n = crash::buildReport(buffer, report);
  return std::string(buffer, n);
}

TEST(CrashReport, SegfaultOutsideAnyDeviceWithoutConsentIsFortyNineBytes) {
  const std::string text = build({.signal = "SIGSEGV"});
  EXPECT_EQ(text, R"({"type":"crash","signal":"SIGSEGV","device":null})");
  EXPECT_EQ(text.size(), 49u);
}

TEST(CrashReport, CarriesDeviceExceptionGenerationAndStackInOrder) {
  velk_stack stack{};
  for (int i = 0; i < 16; ++i) stack.module[i] = static_cast<unsigned char>(i * 17);
  stack.count = 3;
  stack.offsets[0] = 0;
  stack.offsets[1] = 4096;
  stack.offsets[2] = 4294967295u;
  const std::string label = crash::label("Reverb");
  const std::string text = build({.signal = "SIGABRT",
                                  .device = label,
                                  .exception = "St13runtime_error",
                                  .generation = "0123456789abcdef0123456789abcdef",
                                  .stack = &stack});
  EXPECT_EQ(
      text,
      R"({"type":"crash","signal":"SIGABRT","device":"Reverb","exception":"St13runtime_error",)"
      R"("generation":"0123456789abcdef0123456789abcdef","stack":{"module":)"
      R"("00112233445566778899aabbccddeeff","offsets":[0,4096,4294967295]}})");
  EXPECT_NO_THROW((void)boost::json::parse(text));
}

TEST(CrashReport, LeavesOutAStackWithoutOffsetsAndKeepsTheLimitsValidJson) {
  velk_stack empty{};
  EXPECT_EQ(build({.signal = "SIGBUS", .generation = "g", .stack = &empty}),
            R"({"type":"crash","signal":"SIGBUS","device":null,"generation":"g"})");

  // 26 + 7 + 11 = 44 bytes precede the label: 3540 bytes fit, 3541 do not.
  const std::string fits = "\"" + std::string(3538, 'a') + "\"";
  const std::string over = "\"" + std::string(3539, 'a') + "\"";
  const std::string a = build({.signal = "SIGSEGV", .device = fits});
  const std::string b = build({.signal = "SIGSEGV", .device = over});
  EXPECT_NE(a.find(fits), std::string::npos);
  EXPECT_EQ(b, R"({"type":"crash","signal":"SIGSEGV","device":null})");

  // An exception name that would end past byte 3584 is left out whole.
  const std::string near = "\"" + std::string(3500, 'b') + "\"";
  const std::string longName(100, 'E');
  const std::string c = build({.signal = "SIGABRT", .device = near, .exception = longName});
  EXPECT_EQ(c.find("exception"), std::string::npos);
  EXPECT_NO_THROW((void)boost::json::parse(c));

  // The largest report still ends with its closing brace.
  velk_stack full{};
  full.count = 24;
  for (auto& o : full.offsets) o = 4294967295u;
  const std::string d = build({.signal = "SIGABRT",
                               .device = fits,
                               .exception = std::string_view(longName).substr(0, 29),
                               .generation = std::string(32, 'g'),
                               .stack = &full});
  EXPECT_LE(d.size(), 3963u);
  EXPECT_NO_THROW((void)boost::json::parse(d));
}

TEST(CrashReport, GenerationBytesThatWouldBreakTheTextAreReplaced) {
  EXPECT_EQ(build({.signal = "SIGILL", .generation = "a\"b\\c\x01"}),
            R"({"type":"crash","signal":"SIGILL","device":null,"generation":"a?b?c?"})");
}

TEST(CrashReport, NamesTheSixSignalsAndUnknownForOthers) {
  struct Case {
    int signal;
    std::string_view name;
  };
  const Case cases[] = {{SIGILL, "SIGILL"},   {SIGTRAP, "SIGTRAP"}, {SIGABRT, "SIGABRT"},
                        {SIGFPE, "SIGFPE"},   {SIGBUS, "SIGBUS"},   {SIGSEGV, "SIGSEGV"},
                        {SIGTERM, "unknown"}, {0, "unknown"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.signal);
    EXPECT_EQ(crash::signalName(c.signal), c.name);
  }
}

TEST(CrashLabel, IsTheTextAsAJsonStringLiteral) {
  EXPECT_EQ(crash::label("Synth"), "\"Synth\"");
  EXPECT_EQ(crash::label("a \"b\" \\ c"), R"("a \"b\" \\ c")");
  const std::string withNewline = crash::label("line\nbreak");
  EXPECT_EQ(boost::json::parse(withNewline).as_string(), "line\nbreak");
  const std::string unicode = crash::label(juce::String::fromUTF8("Grün 音"));
  EXPECT_EQ(boost::json::parse(unicode).as_string(), "Grün 音");
}

TEST(ExceptionRecord, EscapesQuotesAndReplacesUnprintableBytes) {
  char out[256];
  EXPECT_EQ(crash::escapeTypeName("N4velk5ErrorE", out), 13u);
  EXPECT_STREQ(out, "N4velk5ErrorE");
  crash::escapeTypeName("a\"b\\c\x7f\xc3", out);
  EXPECT_STREQ(out, R"(a\"b\\c??)");
  // 254 bytes then a quote: the escape needs two bytes and does not fit.
  const std::string name = std::string(254, 'x') + "\"";
  EXPECT_EQ(crash::escapeTypeName(name.c_str(), out), 254u);
  const std::string longer(400, 'y');
  EXPECT_EQ(crash::escapeTypeName(longer.c_str(), out), 255u);
}

TEST(PendingDevice, NamesTheOnlyPendingDeviceAndNothingWhenAmbiguous) {
  EXPECT_FALSE(crash::pendingDevice());
  {
    crash::Pending a(crash::label("A"));
    a.set();
    EXPECT_EQ(crash::pendingDevice(), "\"A\"");
    {
      crash::Pending b(crash::label("B"));
      b.set();
      EXPECT_FALSE(crash::pendingDevice());
      b.clear();
      EXPECT_EQ(crash::pendingDevice(), "\"A\"");
    }
    a.clear();
    EXPECT_FALSE(crash::pendingDevice());
  }
  {
    // A label of 128 bytes or more takes no slot and makes every answer none.
    crash::Pending a(crash::label("A"));
    crash::Pending big(std::string(128, 'x'));
    a.set();
    big.set();
    EXPECT_FALSE(crash::pendingDevice());
    big.clear();
    EXPECT_EQ(crash::pendingDevice(), "\"A\"");
  }
  EXPECT_FALSE(crash::pendingDevice());
}

TEST(PendingDevice, MoreThanSixteenPendingDevicesOverflowUntilReleased) {
  std::vector<std::unique_ptr<crash::Pending>> all;
  for (int i = 0; i < 17; ++i) {
    all.push_back(std::make_unique<crash::Pending>(crash::label(juce::String(i))));
    all.back()->set();
  }
  EXPECT_FALSE(crash::pendingDevice());
  for (int i = 1; i < 17; ++i) all[i].reset();
  EXPECT_EQ(crash::pendingDevice(), "\"0\"");
}

TEST(PendingDevice, ABackgroundReportBlocksNamesUntilTheDeviceIsDestroyed) {
  crash::Pending a(crash::label("A"));
  a.set();
  {
    crash::Pending elsewhere(crash::label("E"));
    std::thread([&] { elsewhere.report(false); }).join();
    EXPECT_EQ(elsewhere.reports(), 1u);
    EXPECT_FALSE(crash::pendingDevice());
    elsewhere.clear();
    EXPECT_FALSE(crash::pendingDevice());
  }
  EXPECT_EQ(crash::pendingDevice(), "\"A\"");
}

TEST(PendingDevice, MessageThreadReportsClaimASlotAndClearIfSettlesByCount) {
  crash::Pending a(crash::label("A"));
  a.report(true);
  a.report(true);
  EXPECT_EQ(a.reports(), 2u);
  EXPECT_EQ(crash::pendingDevice(), "\"A\"");
  EXPECT_FALSE(a.clearIf(1));
  EXPECT_EQ(crash::pendingDevice(), "\"A\"");
  EXPECT_TRUE(a.clearIf(2));
  EXPECT_FALSE(crash::pendingDevice());
  EXPECT_EQ(a.reports(), 2u);  // the count is kept
}

// Real crashes, through the probe program ------------------------------------

struct Probe {
  boost::json::object report;
  int signal = 0;
  bool sent = false;
};

Probe runProbe(bool consentRequired, const std::string& how, ConsentBlock* consent = nullptr,
               bool withReportFd = true, const std::string& consentFdText = "6") {
  SpawnOptions options;
  options.program = programPath("velk_engine_crash_probe");
  options.args = {consentRequired ? "1" : "0", how};
  options.crash = withReportFd;
  if (consent != nullptr) {
    options.consentFd = consent->readOnlyFd();
    options.setEnv = {{"VELK_CONSENT_FD", consentFdText}};
  }
  EngineProcess child(options);
  const auto exit = child.wait();
  Probe out;
  out.signal = exit.signal;
  if (withReportFd) {
    if (auto text = child.datagram(std::chrono::milliseconds(0))) {
      out.sent = true;
      out.report = boost::json::parse(*text).as_object();
      EXPECT_FALSE(child.datagram(std::chrono::milliseconds(0))) << "a second report";
    }
  }
  return out;
}

TEST(CrashHandler, ReportsTheSignalAndDiesByItWithoutConsentFields) {
  struct Case {
    std::string how;
    int signal;
    std::string name;
  };
  const Case cases[] = {{"segv", SIGSEGV, "SIGSEGV"},    {"abort", SIGABRT, "SIGABRT"},
                        {"raise-ill", SIGILL, "SIGILL"}, {"raise-trap", SIGTRAP, "SIGTRAP"},
                        {"raise-fpe", SIGFPE, "SIGFPE"}, {"raise-bus", SIGBUS, "SIGBUS"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const Probe p = runProbe(false, c.how);
    EXPECT_EQ(p.signal, c.signal);
    ASSERT_TRUE(p.sent);
    EXPECT_EQ(boost::json::serialize(p.report),
              R"({"type":"crash","signal":")" + c.name + R"(","device":null})");
  }
}

TEST(CrashHandler, NamesTheDeviceOfTheCrashingThread) {
  struct Case {
    std::string how;
    boost::json::value device;
  };
  const Case cases[] = {
      {"segv-in-device", "Synth \"One\""},
      {"nested-devices", "Inner"},
      {"thread-device", "Worker device"},
      {"pending-one", "Loading A"},
      {"pending-two", nullptr},
      {"pending-unslotted", nullptr},
      {"long-label", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const Probe p = runProbe(false, c.how);
    EXPECT_EQ(p.signal, SIGSEGV);
    ASSERT_TRUE(p.sent);
    EXPECT_EQ(p.report.at("device"), c.device);
  }
}

TEST(CrashHandler, NamesAnUncaughtExceptionOnlyOnTheThreadThatThrew) {
  const Probe same = runProbe(false, "exception");
  EXPECT_EQ(same.signal, SIGABRT);
  ASSERT_TRUE(same.sent);
  const auto& name = same.report.at("exception").as_string();
  EXPECT_NE(std::string_view(name).find("ProbeFailure"), std::string_view::npos) << name;

  const Probe other = runProbe(false, "exception-elsewhere");
  EXPECT_EQ(other.signal, SIGABRT);
  ASSERT_TRUE(other.sent);
  EXPECT_FALSE(other.report.contains("exception"));
}

TEST(CrashHandler, WithConsentAddsTheGenerationAndAStackOfTheProgram) {
  ConsentBlock consent;
  ASSERT_TRUE(consent.ok());
  const std::string generation = "fedcba9876543210fedcba9876543210";
  consent.publish(generation);
  const Probe p = runProbe(false, "segv", &consent);
  EXPECT_EQ(p.signal, SIGSEGV);
  ASSERT_TRUE(p.sent);
  EXPECT_EQ(p.report.at("generation").as_string(), generation);
  const auto& stack = p.report.at("stack").as_object();
  EXPECT_EQ(stack.at("module").as_string(), buildIdOf(programPath("velk_engine_crash_probe")));
  // The faulting function, inner, outer and main at least.
  EXPECT_GE(stack.at("offsets").as_array().size(), 4u);
}

TEST(CrashHandler, ConsentRequiredSendsNothingWithoutConsent) {
  ConsentBlock consent;
  ASSERT_TRUE(consent.ok());
  const Probe none = runProbe(true, "segv", &consent);
  EXPECT_EQ(none.signal, SIGSEGV);
  EXPECT_FALSE(none.sent);

  const Probe noBlock = runProbe(true, "segv");
  EXPECT_EQ(noBlock.signal, SIGSEGV);
  EXPECT_FALSE(noBlock.sent);

  consent.publish(std::string(32, '7'));
  const Probe with = runProbe(true, "segv", &consent);
  ASSERT_TRUE(with.sent);
  EXPECT_EQ(with.report.at("generation").as_string(), std::string(32, '7'));

  consent.withdraw();
  EXPECT_FALSE(runProbe(true, "segv", &consent).sent);
}

TEST(CrashHandler, TheConsentBlockIsReadOnlyWhenTheEnvironmentNamesDescriptorSix) {
  ConsentBlock consent;
  ASSERT_TRUE(consent.ok());
  consent.publish(std::string(32, 'c'));
  for (const std::string text : {"06", "6 ", "", "5"}) {
    SCOPED_TRACE("VELK_CONSENT_FD=" + text);
    const Probe p = runProbe(false, "segv", &consent, true, text);
    ASSERT_TRUE(p.sent);
    EXPECT_FALSE(p.report.contains("generation"));
    EXPECT_FALSE(p.report.contains("stack"));
  }
  EXPECT_TRUE(runProbe(false, "segv", &consent, true, "6").report.contains("generation"));
}

TEST(CrashHandler, WithoutTheReportDescriptorTheProcessStillDiesByTheSignal) {
  const Probe p = runProbe(false, "segv", nullptr, false);
  EXPECT_EQ(p.signal, SIGSEGV);
  const Probe a = runProbe(false, "exception", nullptr, false);
  EXPECT_EQ(a.signal, SIGABRT);
}

}  // namespace
