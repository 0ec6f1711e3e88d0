#include "velk/model/schema/keys.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velk::model::schema {
namespace {

using json::Text;

Text units(std::u16string_view u) { return Text::from_units(u); }

TEST(MacroSlotKey, AcceptsExactlyOneToSixteen) {
  for (int i = 1; i <= 16; ++i) {
    SCOPED_TRACE(i);
    auto s = MacroSlot::of_key(Text::from(std::to_string(i)));
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->slot, i);
    EXPECT_EQ(key_text(*s), Text::from(std::to_string(i)));
  }
  for (std::string_view bad : {"0", "17", "01", "+1", " 1", "1 ", "", "-1", "256"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(MacroSlot::of_key(Text::from(bad)).has_value());
  }
  EXPECT_FALSE(MacroSlot::of_key(units(u"1\xD800")).has_value());
}

TEST(ParamRefKey, ParsesDeviceAndNameAtTheFirstSlash) {
  auto p = ParamRef::parse(Text::from("0123456789abcdef.1/a/b"));
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->device.view(), "0123456789abcdef.1");
  EXPECT_EQ(p->param, Text::from("a/b"));
  EXPECT_EQ(p->text(), Text::from("0123456789abcdef.1/a/b"));

  EXPECT_FALSE(ParamRef::parse(Text::from("master/gain")).has_value());
  EXPECT_FALSE(ParamRef::parse(Text::from("0123456789abcdef.1/")).has_value());
  EXPECT_FALSE(ParamRef::parse(Text::from("0123456789abcdef.1")).has_value());
  EXPECT_FALSE(ParamRef::parse(Text::from("0123456789abcdef.1/" + std::string(201, 'x'))));
  EXPECT_TRUE(ParamRef::parse(Text::from("0123456789abcdef.1/" + std::string(200, 'x'))));
  // 200 characters, ten of them surrogate pairs (210 units).
  std::u16string name(190, u'x');
  for (int i = 0; i < 10; ++i) name += u"\xD83D\xDE00";
  const auto key = std::u16string(u"0123456789abcdef.1/") + name;
  EXPECT_TRUE(ParamRef::parse(units(key)).has_value());
  EXPECT_FALSE(ParamRef::parse(units(key + u"x")).has_value());
  EXPECT_EQ(ParamRef::macro_of(id::DeviceId::make("d"), 12).param, Text::from("12"));
}

TEST(EnvelopeTargetKey, ParsesEveryPrefixExactly) {
  const auto volume = EnvelopeTarget::parse(Text::from("volume/master"));
  ASSERT_TRUE(volume.has_value());
  ASSERT_TRUE(std::holds_alternative<EnvelopeTarget::TrackVolume>(volume->v));
  EXPECT_EQ(std::get<EnvelopeTarget::TrackVolume>(volume->v).track.view(), "master");
  for (std::string_view bad : {"send/0123456789abcdef.1", "Volume/master", "volume/", "volume", "",
                               "gain/master", "param/master/x", "pan/0123456789abcdef.1X"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(EnvelopeTarget::parse(Text::from(bad)).has_value());
  }
}

TEST(EnvelopeTargetKey, TextThenParseRoundTripsEveryVariant) {
  const std::string a = "0123456789abcdef.1", b = "0123456789abcdef.2";
  const std::string keys[] = {"volume/" + a,   "pan/master",          "panLeft/" + a,
                              "panRight/" + b, "send/" + a + "/" + b, "param/" + a + "/cut/off"};
  for (const auto& k : keys) {
    SCOPED_TRACE(k);
    auto t = EnvelopeTarget::parse(Text::from(k));
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->text(), Text::from(k));
    EXPECT_EQ(EnvelopeTarget::parse(t->text()), t);
  }
}

TEST(EnvelopeAddressCopy, ReplacesTheSourceTrackAndCopiedDevices) {
  const auto src = id::TrackId::make("0123456789abcdef.1");
  const auto dst = id::TrackId::make("0123456789abcdef.9");
  std::map<id::DeviceId, id::DeviceId> devices{
      {id::DeviceId::make("0123456789abcdef.d"), id::DeviceId::make("0123456789abcdef.e")}};
  const auto copy = [&](std::string_view key) {
    EnvelopeAddress a{EnvelopeAddress::Arrangement{*EnvelopeTarget::parse(Text::from(key))}};
    return a.copied(src, dst, devices).target().text();
  };
  EXPECT_EQ(copy("send/0123456789abcdef.1/0123456789abcdef.1"),
            Text::from("send/0123456789abcdef.9/0123456789abcdef.1"));
  EXPECT_EQ(copy("volume/0123456789abcdef.2"), Text::from("volume/0123456789abcdef.2"));
  EXPECT_EQ(copy("pan/0123456789abcdef.1"), Text::from("pan/0123456789abcdef.9"));
  EXPECT_EQ(copy("param/0123456789abcdef.d/x"), Text::from("param/0123456789abcdef.e/x"));
  EXPECT_EQ(copy("param/0123456789abcdef.f/x"), Text::from("param/0123456789abcdef.f/x"));
}

TEST(ParamRefMap, KeepsInsertionOrderWhateverTheNames) {
  json::JsMap<ParamRef, double> m;
  for (std::string_view k :
       {"0123456789abcdef.1/9", "0123456789abcdef.1/1", "0123456789abcdef.1/b"}) {
    m.insert(*ParamRef::parse(Text::from(k)), 1);
  }
  EXPECT_EQ(m.entries()[0].first.param, Text::from("9"));
  EXPECT_EQ(m.entries()[2].first.param, Text::from("b"));
  EXPECT_TRUE(contains_ref(std::vector<ParamRef>{m.entries()[1].first},
                           *ParamRef::parse(Text::from("0123456789abcdef.1/1"))));
}

}  // namespace
}  // namespace velk::model::schema
