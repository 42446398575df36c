/*
 * Checks the pure parts of the weather code without a scene or a server: the phrase and weekday
 * tables, the request addresses, and the readers for geocode, forecast and IP replies. Fixtures
 * serve as good input, and replace_once() damages them in one place to reach each failure. The
 * readers keep three outcomes apart that callers treat differently: a body that cannot be read, a
 * readable one without the wanted part, and a value that is present but empty.
 */
#include <gtest/gtest.h>

#include "weather/weather_client.hpp"
#include "weather/forecast_panel.hpp"
#include "weather/fixtures.hpp"

namespace qz {
namespace {

using test::replace_once;
using test::weather_fixture;
using Result = GeocodeReading::Result;

// Phrases match whole: 晴 has icon 1 while 晴天 has none. No icon is nullopt, not 0, because 0 is a
// real icon shared by several cloudy phrases.
TEST(WeatherIcons, TableOfPhrases) {
  struct Case {
    const char* phrase;
    std::optional<int> icon;
  } cases[] = {
      {"晴", 1},        {"多云转晴", 0}, {"阴", 0},      {"晴转多云", 0},    {"小雨转晴", 0},
      {"雷阵雨", 4},    {"雨夹雪", 2},   {"雨加雪", 5},  {"大风", 3},        {"中雪", 6},
      {"浓雾", 7},      {"晴天", std::nullopt},         {"霾", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ForecastPanel::CheckWeather(c.phrase), c.icon) << c.phrase;
}

// The value must be exactly one character from 1 to 7. Neither "11" nor " 1" is trimmed or cut
// down to a valid digit.
TEST(WeatherWeekdays, DigitsOneToSevenOnly) {
  struct Case {
    const char* value;
    const char* shown;
  } cases[] = {{"1", "星 期 一"}, {"4", "星 期 四"}, {"7", "星 期 日"}, {"0", ""},
               {"8", ""},        {"", ""},          {"11", ""},        {" 1", ""}};
  for (const Case& c : cases) EXPECT_EQ(ForecastPanel::WeekCheck(c.value), c.shown) << c.value;
}

// Parameter order is part of the expected form: the key is last for geocode, second for the
// forecast and first for the IP lookup. In a value "&" becomes %26, "=" %3D, "#" %23 and a space
// %20.
TEST(WeatherUrls, ExactFormsWithEncodedValues) {
  const std::string h = "https://restapi.amap.com";
  EXPECT_EQ(geocode_url(h, "北京", "abc123"),
            h + "/v3/geocode/geo?address=%E5%8C%97%E4%BA%AC&output=XML&key=abc123");
  EXPECT_EQ(geocode_url(h, "", "abc123"), h + "/v3/geocode/geo?address=&output=XML&key=abc123");
  EXPECT_EQ(geocode_url(h, "A&key=x#y z", "k"),
            h + "/v3/geocode/geo?address=A%26key%3Dx%23y%20z&output=XML&key=k");
  EXPECT_EQ(forecast_url(h, "110000", "abc123"),
            h + "/v3/weather/weatherInfo?city=110000&key=abc123&extensions=all&output=xml");
  EXPECT_EQ(ip_location_url(h, "abc123", "114.247.50.2"), h + "/v3/ip?key=abc123&ip=114.247.50.2");
}

// Masking replaces just the key; the address stays in the text so that a log line still tells
// which lookup it was.
TEST(WeatherUrls, LoggableFormMasksTheKey) {
  std::string url = geocode_url("http://127.0.0.1:9", "北京", "4f0c7e1d9b36a28e5c7f0d4b2e19a6c3");
  std::string shown = loggable_url(url);
  EXPECT_EQ(shown.find("4f0c7e1d9b36a28e5c7f0d4b2e19a6c3"), std::string::npos);
  EXPECT_NE(shown.find("&key=***"), std::string::npos);
  EXPECT_NE(shown.find("address=%E5%8C%97%E4%BA%AC"), std::string::npos);
}

// Ready with no code and Ready with an empty code are different results: the first comes from
// another root element, the second from an empty adcode element. A result with no adcode element
// at all counts as NoGeocode.
TEST(GeocodeReader, Outcomes) {
  const std::string ok = weather_fixture("geocode_beijing.xml");
  // A fixture that failed to load would be empty and make the cases below fail in misleading ways.
  ASSERT_FALSE(ok.empty());
  struct Case {
    const char* name;
    std::string body;
    Result result;
    std::optional<std::string> code;
  } cases[] = {
      {"found", ok, Result::Ready, "110000"},
      {"empty list", weather_fixture("geocode_empty.xml"), Result::NoGeocode, std::nullopt},
      {"no result list", weather_fixture("geocode_refused.xml"), Result::NoGeocode, std::nullopt},
      {"other root", weather_fixture("geocode_other_root.xml"), Result::Ready, std::nullopt},
      {"result without adcode", replace_once(ok, "<adcode>110000</adcode>", ""), Result::NoGeocode,
       std::nullopt},
      {"empty body", "", Result::Unreadable, std::nullopt},
      {"not xml", "not found", Result::Unreadable, std::nullopt},
      {"truncated", ok.substr(0, ok.size() / 2), Result::Unreadable, std::nullopt},
      {"empty code", replace_once(ok, "<adcode>110000</adcode>", "<adcode/>"), Result::Ready, ""},
  };
  for (const Case& c : cases) {
    GeocodeReading r = read_geocode(c.body);
    EXPECT_EQ(r.result, c.result) << c.name;
    EXPECT_EQ(r.code, c.code) << c.name;
  }
}

// The list is found by its index among the root's children, not by its name. One extra node before
// it therefore gives NoGeocode, although the document is still well formed.
TEST(GeocodeReader, ChildPositionsCountTextNodes) {
  // a stray text before the list moves the list off position 4
  std::string shifted = replace_once(weather_fixture("geocode_beijing.xml"), "<status>1</status>",
                                     "x<status>1</status>");
  EXPECT_EQ(read_geocode(shifted).result, Result::NoGeocode);
}

// Values stay text as sent, such as "12" and "1-3"; units and ranges are added by the panel.
TEST(ForecastReader, ReadsEveryValueOfTheFirstThreeDays) {
  ForecastReading r = read_forecast(weather_fixture("forecast_beijing.xml"));
  ASSERT_TRUE(r.readable);
  ASSERT_EQ(r.roots.size(), 1u);
  const ForecastValues& v = r.roots[0];
  EXPECT_EQ(v.city, "北京市");
  EXPECT_EQ(v.reporttime, "2026-12-23 08:32:15");
  EXPECT_EQ(v.days[0].week, "3");
  EXPECT_EQ(v.days[0].dayweather, "晴");
  EXPECT_EQ(v.days[0].daytemp, "12");
  EXPECT_EQ(v.days[0].nighttemp, "5");
  EXPECT_EQ(v.days[0].daywind, "北");
  EXPECT_EQ(v.days[0].daypower, "1-3");
  EXPECT_EQ(v.days[0].date, "2026-12-23");
  EXPECT_EQ(v.days[1].dayweather, "多云转晴");
  EXPECT_EQ(v.days[2].date, "2026-12-25");
}

TEST(ForecastReader, MissingNodesAndUnreadableBodies) {
  const std::string full = weather_fixture("forecast_beijing.xml");
  ForecastReading missing = read_forecast(weather_fixture("forecast_missing_day2_weather.xml"));
  ASSERT_EQ(missing.roots.size(), 1u);
  // A missing node leaves its own value unset and its neighbours intact. Stopping at the gap is
  // the panel's doing, not the reader's.
  EXPECT_EQ(missing.roots[0].days[1].dayweather, std::nullopt);
  EXPECT_EQ(missing.roots[0].days[1].week, "4");

  // only two day records: day 3 reads nothing
  std::string two = full;
  // Cuts the last record twice, working from the end so that the first days keep their places. The
  // 7 is the length of "</cast>".
  for (int i = 0; i < 2; ++i) {
    auto last = two.rfind("<cast>");
    two.erase(last, two.find("</cast>", last) + 7 - last);
  }
  ForecastReading r2 = read_forecast(two);
  ASSERT_EQ(r2.roots.size(), 1u);
  EXPECT_TRUE(r2.roots[0].days[1].week.has_value());
  EXPECT_FALSE(r2.roots[0].days[2].week.has_value());

  EXPECT_FALSE(read_forecast("").readable);
  EXPECT_FALSE(read_forecast(full.substr(0, 300)).readable);
  // Well-formed XML with another root is readable but yields no roots, unlike the empty and
  // truncated bodies above.
  ForecastReading other = read_forecast("<result><a/></result>");
  EXPECT_TRUE(other.readable);
  EXPECT_TRUE(other.roots.empty());
}

// A value is the markup between its tags, so child elements stay in it and "&amp;" is not turned
// into "&".
TEST(ForecastReader, ValuesAreInnerXml) {
  std::string s = replace_once(weather_fixture("forecast_beijing.xml"), "<city>北京市</city>",
                               "<city>北京<b>市</b> &amp; 郊区</city>");
  ForecastReading r = read_forecast(s);
  ASSERT_EQ(r.roots.size(), 1u);
  EXPECT_EQ(r.roots[0].city, "北京<b>市</b> &amp; 郊区");
}

TEST(IpReader, MembersByName) {
  auto rec = read_ip_location(weather_fixture("ip_beijing.json"));
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->status, "1");
  EXPECT_EQ(rec->info, "OK");
  EXPECT_EQ(rec->infocode, "10000");
  EXPECT_EQ(rec->province, "北京市");
  EXPECT_EQ(rec->city, "北京市");
  EXPECT_EQ(rec->adcode, "110000");
  EXPECT_EQ(rec->rectangle, "116.0119343,39.66127144;116.7829835,40.2164962");
}

// Only JSON strings at the top level are taken: the number 110000 leaves adcode unset just as the
// empty array does for province.
TEST(IpReader, AbsentOtherKindsAndNestedMembersStayUnset) {
  // the service answers [] where it has no value; a nested "city" is not the record's
  auto rec = read_ip_location(
      R"({"status":"1","province":[],"adcode":110000,"extra":{"city":"x"},"info":"OK"})");
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->status, "1");
  EXPECT_EQ(rec->info, "OK");
  EXPECT_FALSE(rec->province);
  EXPECT_FALSE(rec->adcode);
  EXPECT_FALSE(rec->city);
  EXPECT_FALSE(rec->rectangle);
}

// Text after a complete object spoils the whole reply, while a bare "{}" is a valid record with
// nothing set.
TEST(IpReader, NotAnObject) {
  for (const char* body : {"", "[]", "\"city\"", "42", "{\"status\":", "<html/>", "{} trailing"})
    EXPECT_FALSE(read_ip_location(body)) << body;
  EXPECT_TRUE(read_ip_location("{}"));
}

}  // namespace
}  // namespace qz
