/*
 * Drives the forecast panel end to end: a store holds the city name, a local HTTP server answers
 * the geocode and forecast paths with fixtures, and the assertions read the panel's widgets, the
 * requests received, the alerts and the log. A test sets its routes, city, key or client first,
 * because show() starts a scene from them and runs it until the lookups settle. The geocode reply
 * supplies the area code that the forecast request then carries. The first showing refreshes twice
 * and a reshow() once, which is why the expected request and alert counts differ between tests.
 */
#include <gtest/gtest.h>

#include "shell/hud_kit.hpp"
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <set>

#include "engine/core/random.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/http.hpp"
#include "engine/store/store.hpp"
#include "support/http_server.hpp"
#include "support/log_capture.hpp"
#include "support/small_scene.hpp"
#include "weather/fixtures.hpp"
#include "weather/forecast_panel.hpp"
#include "weather/views.hpp"

namespace qz {
namespace {

using test::HttpRoute;
using test::HttpServer;
using test::replace_once;
using test::weather_fixture;

// Tests search the log and a script-readable field for this text, so it must be a string that
// cannot turn up there by chance.
constexpr const char* kKey = "4f0c7e1d9b36a28e5c7f0d4b2e19a6c3";
constexpr const char* kGeo = "/v3/geocode/geo";
constexpr const char* kCast = "/v3/weather/weatherInfo";

using test::closed_port;

// A client whose transfers never end, as a server that accepts and never answers would.
class StuckHttp : public HttpClient {
 public:
  // The full url is recorded for the test, while the request itself is given the loggable form.
  // Holding a second reference lets a test ask cancelled() after the panel has let go of the
  // request.
  std::shared_ptr<HttpRequest> get(std::string url, std::string log_url) override {
    urls.push_back(url);
    auto r = HttpRequestAccess::make(std::move(log_url));
    held.push_back(r);
    return r;
  }
  void poll(bool) override {}
  std::vector<std::string> urls;
  std::vector<std::shared_ptr<HttpRequest>> held;
};

// Undoes percent-encoding byte by byte: "100%25" becomes "100%". A plus sign is left as it is, so
// a space sent as "+" would not compare equal to the original city. Non-hex digits after a percent
// sign make std::stoi throw, which fails the test.
std::string decode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The query's parameters in order, values decoded.
std::vector<std::pair<std::string, std::string>> params(const std::string& target) {
  std::vector<std::pair<std::string, std::string>> out;
  std::string q = target.substr(target.find('?') + 1);
  size_t pos = 0;
  // The bound is inclusive so that an empty piece after a final "&" still counts as a parameter.
  // When no "&" is left, amp becomes q.size() and pos ends one past it, which stops the loop.
  while (pos <= q.size()) {
    size_t amp = q.find('&', pos);
    if (amp == std::string::npos) amp = q.size();
    std::string pair = q.substr(pos, amp - pos);
    size_t eq = pair.find('=');
    out.emplace_back(pair.substr(0, eq), eq == std::string::npos ? "" : decode(pair.substr(eq + 1)));
    pos = amp + 1;
  }
  return out;
}

class WeatherPanel : public ::testing::Test {
 protected:
  void SetUp() override { store.set_str("CITYNAME", "北京"); }

  // Builds the scene against `host` (the local server unless given) and shows the panel.
  void show(std::string host = "") {
    // Pointers below are taken again on each call, since a test may call show() several times and
    // each call restarts the scene.
    Services& s = rig.services;
    s.http = client ? client : &curl;
    // Headless polls block until transfers finish, so a handful of frames is enough for a lookup.
    s.headless = true;
    s.weather_host = host.empty() ? server.url("") : host;
    s.weather_key = key;
    // The panel prints this text after its own prefix; NoKeySendsNoRequestAndSaysWhereToSetIt
    // spells out the result, so the two must change together.
    s.weather_key_place = "设置文件 ~/.config/qiongzhou/config.toml 的 [weather] 中填写 key，或环境变量 QIONGZHOU_WEATHER_KEY";
    scene = &rig.restart();
    screen = &rig.open("Weather", build_weather);
    log = rig.inbox;
    panel = screen->get<ForecastPanel>();
    rig.show();
    settle();
  }
  // Runs frames until no routine is left (each blocking poll finishes the transfers).
  void settle() {
    // Two frames run even when no routine is counted yet. The cap of 20 frames, a third of a
    // second of scene time, keeps a transfer that never ends from hanging the test.
    for (int i = 0; i < 20 && (i < 2 || scene->routine_count() > 0); ++i) scene->step(1 / 60.f);
  }
  void reshow() {
    screen->set_active(false);
    screen->set_active(true);
    settle();
  }
  // A missing widget reads as "<null>", so the comparison fails with a message instead of crashing
  // the run.
  std::string txt(Text* t) { return t ? t->text : "<null>"; }
  std::string pic(Image* i) { return i ? i->picture_name() : "<null>"; }
  std::vector<std::string> targets(const char* path) {
    std::vector<std::string> out;
    for (auto& r : server.requests())
      if (r.target.rfind(path, 0) == 0) out.push_back(r.target);
    return out;
  }
  void answer(const char* path, const std::string& fixture) {
    server.route(path, {200, weather_fixture(fixture), "text/xml; charset=utf-8"});
  }

  std::string key = kKey;
  // Members are destroyed in reverse order, so the rig with its scene goes before the curl client
  // and the server it talks to.
  HttpServer server;
  CurlHttpClient curl{5};
  HttpClient* client = nullptr;
  test::SmallScene rig;
  // A reference into rig, which therefore has to be declared first.
  test::CountingStore& store = rig.store;
  Scene* scene = nullptr;
  test::Inbox* log = nullptr;
  Object* screen = nullptr;
  ForecastPanel* panel = nullptr;
};

// The address is 北京 as UTF-8 bytes, E5 8C 97 E4 BA AC, each percent-encoded. The city=110000 in
// the second request is the adcode from the geocode reply, so this also proves that the lookups
// are chained.
TEST_F(WeatherPanel, RequestsArriveInTheExactForms) {
  answer(kGeo, "geocode_beijing.xml");
  answer(kCast, "forecast_beijing.xml");
  show();
  // the first showing refreshes twice
  auto geo = targets(kGeo);
  auto cast = targets(kCast);
  ASSERT_EQ(geo.size(), 2u);
  ASSERT_EQ(cast.size(), 2u);
  EXPECT_EQ(geo[0], std::string("/v3/geocode/geo?address=%E5%8C%97%E4%BA%AC&output=XML&key=") + kKey);
  EXPECT_EQ(cast[0], std::string("/v3/weather/weatherInfo?city=110000&key=") + kKey +
                         "&extensions=all&output=xml");
  for (auto& r : server.requests()) EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(panel->code, "110000");
}

// Each name must arrive as one address value. Sent raw, "A&key=stolen" would split into an extra
// parameter, "南京#路" would be cut at the fragment mark, and "100%" would end in a broken escape.
// The count of three catches a split, and decoding checks that the name itself survives.
TEST_F(WeatherPanel, CityNamesCannotChangeTheRequest) {
  answer(kGeo, "geocode_empty.xml");
  for (std::string city : {"", "A&key=stolen", "x=y", "南京#路", "New York", "100%"}) {
    store.set_str("CITYNAME", city);
    // Requests of the previous city are dropped, so geo[0] belongs to this one.
    server.clear_requests();
    show();
    auto geo = targets(kGeo);
    ASSERT_FALSE(geo.empty()) << city;
    auto p = params(geo[0]);
    ASSERT_EQ(p.size(), 3u) << geo[0];
    EXPECT_EQ(p[0], std::make_pair(std::string("address"), city));
    EXPECT_EQ(p[1], std::make_pair(std::string("output"), std::string("XML")));
    EXPECT_EQ(p[2], std::make_pair(std::string("key"), std::string(kKey)));
  }
  store.set_str("CITYNAME", "");
  server.clear_requests();
  show();
  EXPECT_EQ(targets(kGeo)[0], std::string("/v3/geocode/geo?address=&output=XML&key=") + kKey);
}

// Shows how raw values become text: night 5 and day 12 give "5°~12°", wind 北 with power 1-3 gives
// "北风1-3级", and week 3 gives "星 期 三". The city label is built from the stored name 北京, not from
// the 北京市 in the reply.
TEST_F(WeatherPanel, FullForecastFillsEveryWidget) {
  answer(kGeo, "geocode_beijing.xml");
  answer(kCast, "forecast_beijing.xml");
  show();
  ForecastPanel& p = *panel;
  EXPECT_EQ(txt(p.text_cityName), "北京地下城");
  EXPECT_EQ(txt(p.text_day1week), "星 期 三");
  EXPECT_EQ(txt(p.text_day1temp), "12°");
  EXPECT_EQ(txt(p.text_day1_weather), "晴");
  EXPECT_EQ(txt(p.text_day1alltemp), "5°~12°");
  EXPECT_EQ(txt(p.text_day1wind), "北风1-3级");
  EXPECT_EQ(txt(p.text_day1uptime), "更新时间：2026-12-23 08:32:15");
  EXPECT_EQ(txt(p.text_day1time), "2026-12-23");
  EXPECT_EQ(pic(p.img_day1Weather), "weather_1");
  EXPECT_EQ(txt(p.text_day2week), "星 期 四");
  EXPECT_EQ(txt(p.text_day2_weather), "多云转晴");
  EXPECT_EQ(txt(p.text_day2alltemp), "-2°~8°");
  EXPECT_EQ(txt(p.text_day2time), "2026-12-24");
  EXPECT_EQ(pic(p.img_day2Weather), "weather_0");
  EXPECT_EQ(txt(p.text_day3week), "星 期 五");
  EXPECT_EQ(txt(p.text_day3_weather), "中雪");
  EXPECT_EQ(txt(p.text_day3alltemp), "-9°~-1°");
  EXPECT_EQ(txt(p.text_day3time), "2026-12-25");
  EXPECT_EQ(pic(p.img_day3Weather), "weather_6");
  ASSERT_TRUE(p.text_mapInfo);
  EXPECT_TRUE(p.text_mapInfo->enabled());
  EXPECT_TRUE(log->alerts.empty());
}

// The values 0, 8 and empty lie outside 1 to 7. They must blank the weekday text without counting
// as missing, so filling goes on to the last day and the label stays visible.
TEST_F(WeatherPanel, UnknownWeekdaysShowEmpty) {
  answer(kGeo, "geocode_beijing.xml");
  std::string body = weather_fixture("forecast_beijing.xml");
  body = replace_once(body, "<week>3</week>", "<week>0</week>");
  body = replace_once(body, "<week>4</week>", "<week>8</week>");
  body = replace_once(body, "<week>5</week>", "<week></week>");
  server.route(kCast, {200, body, "text/xml"});
  show();
  EXPECT_EQ(txt(panel->text_day1week), "");
  EXPECT_EQ(txt(panel->text_day2week), "");
  EXPECT_EQ(txt(panel->text_day3week), "");
  EXPECT_EQ(txt(panel->text_day3time), "2026-12-25");  // filled on past the weekdays
  EXPECT_TRUE(panel->text_mapInfo->enabled());
}

// A first showing puts a picture in place, because a null sprite proves nothing if none was ever
// set. 晴天 contains 晴 but is not in the phrase table, so the old picture has to go.
TEST_F(WeatherPanel, PhraseWithoutIconClearsThePicture) {
  answer(kGeo, "geocode_beijing.xml");
  answer(kCast, "forecast_beijing.xml");
  show();
  ASSERT_EQ(pic(panel->img_day1Weather), "weather_1");
  server.route(kCast, {200, replace_once(weather_fixture("forecast_beijing.xml"),
                                         "<dayweather>晴</dayweather>", "<dayweather>晴天</dayweather>"),
                       "text/xml"});
  reshow();
  EXPECT_EQ(txt(panel->text_day1_weather), "晴天");
  EXPECT_EQ(panel->img_day1Weather->sprite, nullptr);
}

// A reply without a geocode makes the panel show random values. The test repeats the draws with
// its own generator, so adding, removing or reordering a draw in the panel breaks it even when all
// values stay in range.
TEST_F(WeatherPanel, EmptyGeocodeListGivesTheFallback) {
  answer(kGeo, "geocode_empty.xml");
  show();
  // two refreshes on the first showing: two alerts, no forecast asked for
  ASSERT_EQ(log->alerts.size(), 2u);
  EXPECT_EQ(log->alerts[0], "该区域天气查询失败，已显示随机值。请查询网络状态或地区名称。");
  EXPECT_TRUE(targets(kCast).empty());
  ForecastPanel& p = *panel;
  EXPECT_FALSE(p.text_mapInfo->enabled());
  for (Text* t : {p.text_day1week, p.text_day2week, p.text_day3week, p.text_day1time,
                  p.text_day2time, p.text_day3time, p.text_day1uptime})
    EXPECT_EQ(txt(t), "");
  EXPECT_EQ(txt(p.text_cityName), "北京地下城");

  // the values of the later fallback, drawn in the documented order from the same seed
  Random replay(1);
  const char* phrases[] = {"多云转晴", "晴", "小雨", "风", "雷阵雨", "雨夹雪"};
  const char* dirs[] = {"东", "西", "南", "北", "", "", ""};
  std::map<std::string, std::string> want;
  // Two refreshes ran, so two rounds are replayed, and the second overwrites the first in the map.
  // One round takes twelve draws: temperature, three phrases, direction, wind force, then two
  // offsets for each of three days. The upper bound of range() is exclusive, so range(0, 6)
  // indexes the six phrases.
  for (int round = 0; round < 2; ++round) {
    int t = replay.range(-40, 40);
    want["temp"] = std::to_string(t) + "°";
    want["w1"] = phrases[replay.range(0, 6)];
    want["w2"] = phrases[replay.range(0, 6)];
    want["w3"] = phrases[replay.range(0, 6)];
    // Drawn in its own statement, because C++ leaves the order open in which the operands of + are
    // evaluated. Three of the seven entries are empty and give a wind without direction, such as
    // "风2级".
    std::string dir = dirs[replay.range(0, 7)];
    want["wind"] = dir + "风" + std::to_string(replay.range(1, 3)) + "级";
    for (const char* k : {"r1", "r2", "r3"}) {
      // With t = 10, a = 3 and b = 9 the day reads "7°~19°".
      int a = replay.range(3, 10);
      int b = replay.range(3, 10);
      want[k] = std::to_string(t - a) + "°~" + std::to_string(t + b) + "°";
    }
  }
  EXPECT_EQ(txt(p.text_day1temp), want["temp"]);
  EXPECT_EQ(txt(p.text_day1_weather), want["w1"]);
  EXPECT_EQ(txt(p.text_day2_weather), want["w2"]);
  EXPECT_EQ(txt(p.text_day3_weather), want["w3"]);
  EXPECT_EQ(txt(p.text_day1wind), want["wind"]);
  EXPECT_EQ(txt(p.text_day1alltemp), want["r1"]);
  EXPECT_EQ(txt(p.text_day2alltemp), want["r2"]);
  EXPECT_EQ(txt(p.text_day3alltemp), want["r3"]);
  // Derives the picture from the phrase on show, so text and icon must agree. No icon gives an
  // empty string, which is also what pic() gives for an image without a picture.
  auto icon = [](const Text* t) {
    auto i = ForecastPanel::CheckWeather(t->text);
    return i ? "weather_" + std::to_string(*i) : std::string();
  };
  EXPECT_EQ(pic(p.img_day1Weather), icon(p.text_day1_weather));
  EXPECT_EQ(pic(p.img_day2Weather), icon(p.text_day2_weather));
  EXPECT_EQ(pic(p.img_day3Weather), icon(p.text_day3_weather));
}

// Checks the bounds over many fallbacks without depending on the order of the draws. Each reshow()
// at the end of the loop brings a new set of values.
TEST_F(WeatherPanel, FallbackValuesStayInTheirRanges) {
  answer(kGeo, "geocode_empty.xml");
  show();
  const std::regex temp(R"((-?\d+)°)");
  const std::regex range(R"((-?\d+)°~(-?\d+)°)");
  // The directions are alternatives in a group, not a bracket class, because std::regex over char
  // works on bytes and each of these characters takes several.
  const std::regex wind(R"((东|西|南|北)?风[12]级)");
  const std::set<std::string> phrases = {"多云转晴", "晴", "小雨", "风", "雷阵雨", "雨夹雪"};
  std::set<std::string> seen;
  for (int i = 0; i < 60; ++i) {
    ForecastPanel& p = *panel;
    std::smatch m;
    // A named copy is needed: the match results point into the string, and regex_match refuses a
    // temporary. The number is taken out as t before m is reused for the ranges below.
    std::string t_text = p.text_day1temp->text;
    ASSERT_TRUE(std::regex_match(t_text, m, temp)) << t_text;
    int t = std::stoi(m[1]);
    EXPECT_GE(t, -40);
    EXPECT_LE(t, 39);
    for (Text* r : {p.text_day1alltemp, p.text_day2alltemp, p.text_day3alltemp}) {
      std::string s = r->text;
      ASSERT_TRUE(std::regex_match(s, m, range)) << s;
      int lo = std::stoi(m[1]), hi = std::stoi(m[2]);
      EXPECT_TRUE(t - lo >= 3 && t - lo <= 9) << s << " t=" << t;
      EXPECT_TRUE(hi - t >= 3 && hi - t <= 9) << s << " t=" << t;
    }
    for (Text* w : {p.text_day1_weather, p.text_day2_weather, p.text_day3_weather}) {
      EXPECT_TRUE(phrases.count(w->text)) << w->text;
      auto icon = ForecastPanel::CheckWeather(w->text);
      ASSERT_TRUE(icon);
      // Icons 6 and 7 belong to 中雪 and 浓雾, which are not among the fallback phrases.
      EXPECT_NE(*icon, 6);
      EXPECT_NE(*icon, 7);
      seen.insert(w->text);
    }
    std::string wtext = p.text_day1wind->text;
    EXPECT_TRUE(std::regex_match(wtext, wind)) << wtext;
    reshow();
  }
  // Sixty passes of three phrases are 180 draws, ample for all six to turn up.
  EXPECT_EQ(seen.size(), phrases.size());
}

// The panel fills its widgets in a fixed order and stops at the first missing value. Starting from
// a fallback gives the later widgets known contents and hides the label, so it can be seen that
// neither is touched after the gap.
TEST_F(WeatherPanel, MissingValueStopsFillingAndKeepsTheLabelHidden) {
  answer(kGeo, "geocode_empty.xml");
  show();
  ASSERT_FALSE(panel->text_mapInfo->enabled());
  std::string fallback_day2 = txt(panel->text_day2_weather);
  std::string fallback_day2_range = txt(panel->text_day2alltemp);

  answer(kGeo, "geocode_beijing.xml");
  answer(kCast, "forecast_missing_day2_weather.xml");
  // Clears the alerts of the fallback, so the final check speaks for the reshow alone.
  log->alerts.clear();
  reshow();
  ForecastPanel& p = *panel;
  EXPECT_EQ(txt(p.text_day1_weather), "晴");
  EXPECT_EQ(pic(p.img_day1Weather), "weather_1");
  EXPECT_EQ(txt(p.text_day2week), "星 期 四");          // the step before the gap
  EXPECT_EQ(txt(p.text_day2_weather), fallback_day2);    // the gap and after: as before
  EXPECT_EQ(txt(p.text_day2alltemp), fallback_day2_range);
  // The fallback blanked this weekday, and filling stopped before reaching it.
  EXPECT_EQ(txt(p.text_day3week), "");
  EXPECT_FALSE(p.text_mapInfo->enabled());
  EXPECT_TRUE(log->alerts.empty());
}

// The counterpart of the test above: the label hidden by a fallback comes back once a complete
// forecast has been read.
TEST_F(WeatherPanel, ForecastReadToTheEndDrawsTheLabelAgain) {
  answer(kGeo, "geocode_empty.xml");
  show();
  ASSERT_FALSE(panel->text_mapInfo->enabled());
  answer(kGeo, "geocode_beijing.xml");
  answer(kCast, "forecast_beijing.xml");
  reshow();
  EXPECT_TRUE(panel->text_mapInfo->enabled());
  EXPECT_EQ(txt(panel->text_day1uptime), "更新时间：2026-12-23 08:32:15");
}

// With the city missing, filling stops before the first widget is written. The cards therefore
// keep their placeholders and end on the no-data text, and no fallback is drawn.
TEST_F(WeatherPanel, ForecastWithoutCityChangesNothing) {
  answer(kGeo, "geocode_beijing.xml");
  server.route(kCast, {200, replace_once(weather_fixture("forecast_beijing.xml"), "<city>北京市</city>", ""),
                       "text/xml"});
  show();
  EXPECT_EQ(txt(panel->text_day1week), "");
  EXPECT_EQ(txt(panel->text_day1temp), "--°");
  EXPECT_EQ(txt(panel->text_day1_weather), ForecastPanel::kNoDataText);  // nothing more is coming
  EXPECT_TRUE(log->alerts.empty());
}

// A geocode reply with another root is read as a success that carries no code, so the panel goes
// on to the forecast with the code it already holds: empty at first, 110000 after a good lookup.
TEST_F(WeatherPanel, OtherRootReusesThePreviousAreaCode) {
  answer(kGeo, "geocode_other_root.xml");
  answer(kCast, "forecast_beijing.xml");
  show();
  // first lookup of the run: no code yet, the forecast goes out with an empty one
  auto cast = targets(kCast);
  ASSERT_FALSE(cast.empty());
  EXPECT_EQ(cast[0].rfind("/v3/weather/weatherInfo?city=&key=", 0), 0u) << cast[0];

  answer(kGeo, "geocode_beijing.xml");
  reshow();
  ASSERT_EQ(panel->code, "110000");
  answer(kGeo, "geocode_other_root.xml");
  // Leaves just the requests of the next reshow, which refreshes once.
  server.clear_requests();
  reshow();
  cast = targets(kCast);
  ASSERT_EQ(cast.size(), 1u);
  EXPECT_EQ(cast[0].rfind("/v3/weather/weatherInfo?city=110000&key=", 0), 0u) << cast[0];
  EXPECT_TRUE(log->alerts.empty());
}

// An error reply may quote the request, key and all: it is neither read (no fallback, no alert)
// nor logged.
TEST_F(WeatherPanel, ErrorStatusIsAFailureNeitherReadNorLogged) {
  std::string body = weather_fixture("geocode_refused.xml") + "<!-- /v3/geocode/geo?key=" + kKey + " -->";
  server.route(kGeo, {500, body, "text/xml"});
  test::LogCapture lines;
  show();
  EXPECT_TRUE(log->alerts.empty());
  EXPECT_TRUE(targets(kCast).empty());
  EXPECT_EQ(txt(panel->text_day1_weather), ForecastPanel::kNoDataText);
  EXPECT_TRUE(lines.has("HTTP 500")) << lines.all();
  EXPECT_FALSE(lines.has("INVALID_USER_KEY")) << lines.all();
  EXPECT_FALSE(lines.has("<response>")) << lines.all();
  EXPECT_FALSE(lines.has(kKey)) << lines.all();
}

TEST_F(WeatherPanel, UnreadableRepliesChangeNothing) {
  // One reply with an error status, one empty, one cut off in mid-document. The label staying
  // visible tells this outcome from the fallback, which hides it.
  for (HttpRoute r : {HttpRoute{404, "not found"}, HttpRoute{200, ""}, HttpRoute{200, "<response><status>"}}) {
    server.route(kGeo, r);
    show();
    EXPECT_TRUE(targets(kCast).empty());
    EXPECT_EQ(txt(panel->text_day1_weather), ForecastPanel::kNoDataText);
    EXPECT_TRUE(panel->text_mapInfo->enabled());
    EXPECT_TRUE(log->alerts.empty());
  }
}

TEST_F(WeatherPanel, NoServerChangesNothingAndNeverShowsTheKey) {
  testing::internal::CaptureStderr();
  show("http://127.0.0.1:" + std::to_string(closed_port()));
  std::string err = testing::internal::GetCapturedStderr();
  ForecastPanel& p = *panel;
  EXPECT_EQ(txt(p.text_day1temp), "--°");
  for (Text* t : {p.text_day1_weather, p.text_day2_weather, p.text_day3_weather})
    EXPECT_EQ(txt(t), ForecastPanel::kNoDataText);
  EXPECT_EQ(txt(p.text_day1alltemp), "--°~--°");
  EXPECT_EQ(pic(p.img_day1Weather), "");
  EXPECT_TRUE(p.text_mapInfo->enabled());
  EXPECT_TRUE(log->alerts.empty());
  EXPECT_EQ(err.find(kKey), std::string::npos) << err;
  // The masked address must be present in the log; otherwise the check before it would also pass
  // if nothing were logged.
  EXPECT_NE(err.find("key=***"), std::string::npos) << err;
  // what scripts can read of the request state is masked too
  auto* f = p.find_field("cityurl");
  ASSERT_TRUE(f && f->scalar);
  EXPECT_EQ(f->scalar()->find(kKey), std::string::npos);
  EXPECT_EQ(p.find_field("key"), nullptr);
}

TEST_F(WeatherPanel, StuckTransferIsGivenUpAfterThirtySeconds) {
  StuckHttp stuck;
  // Set before show(), which hands the client to the services.
  client = &stuck;
  show("http://127.0.0.1:9");
  ASSERT_EQ(stuck.urls.size(), 2u);
  // show() has already run its 20 frames, so this makes 1760 in all, about 29.3 seconds and just
  // short of the limit. The next 120 frames bring it to about 31.3 seconds.
  for (int i = 0; i < 60 * 29; ++i) scene->step(1 / 60.f);
  EXPECT_GT(scene->routine_count(), 0u);  // still waiting, and saying so
  EXPECT_FALSE(stuck.held[0]->cancelled());
  EXPECT_EQ(txt(panel->text_day3_weather), ForecastPanel::kWaitingText);
  for (int i = 0; i < 60 * 2; ++i) scene->step(1 / 60.f);
  EXPECT_EQ(scene->routine_count(), 0u);
  EXPECT_TRUE(stuck.held[0]->cancelled());
  EXPECT_TRUE(stuck.held[1]->cancelled());
  EXPECT_EQ(stuck.urls.size(), 2u);  // no forecast asked for
  EXPECT_EQ(txt(panel->text_day1_weather), ForecastPanel::kNoDataText);
  EXPECT_TRUE(log->alerts.empty());
  // the next showing asks again: waiting while its request is out, whichever one ends first
  screen->set_active(false);
  screen->set_active(true);
  scene->step(1 / 60.f);
  ASSERT_EQ(stuck.urls.size(), 3u);
  EXPECT_EQ(txt(panel->text_day1_weather), ForecastPanel::kWaitingText);
  // hidden half-way: shown again, the new request is what the cards wait for
  screen->set_active(false);
  screen->set_active(true);
  scene->step(1 / 60.f);
  // With the step before it this is about 31 seconds, counted from the newest request, so that one
  // has run out as well.
  for (int i = 0; i < 60 * 31; ++i) scene->step(1 / 60.f);
  EXPECT_EQ(txt(panel->text_day1_weather), ForecastPanel::kNoDataText);
}

// show() advances a third of a second of scene time at most, far from the panel's own
// thirty-second limit, so it has to be the client that ends these transfers.
TEST_F(WeatherPanel, SilentServerTimesOutIntoTheNetworkFailurePath) {
  HttpServer silent(HttpServer::Mode::Silent);
  CurlHttpClient quick(1);
  client = &quick;
  show(silent.url(""));
  EXPECT_EQ(silent.request_count(), 2u);
  EXPECT_EQ(txt(panel->text_day1_weather), ForecastPanel::kNoDataText);
  EXPECT_TRUE(log->alerts.empty());
  EXPECT_EQ(scene->routine_count(), 0u);
}

// Without a key the service can only refuse: nothing is asked, and the panel says where the key
// goes instead of waiting for data forever.
TEST_F(WeatherPanel, NoKeySendsNoRequestAndSaysWhereToSetIt) {
  // Must come before show(), which copies the key into the services.
  key.clear();
  answer(kGeo, "geocode_beijing.xml");
  show();
  reshow();
  EXPECT_EQ(server.request_count(), 0u);
  // the panel's own words, not a fault; the face's exact place for the key in the line below
  EXPECT_EQ(txt(panel->text_service), ForecastPanel::kNoServiceText);
  EXPECT_EQ(panel->text_service->color.r, hud::kCyan.r);
  EXPECT_EQ(txt(panel->text_serviceHint),
            "接入气象服务：设置文件 ~/.config/qiongzhou/config.toml 的 [weather] 中填写 key，或环境变量 QIONGZHOU_WEATHER_KEY");
  EXPECT_EQ(txt(panel->text_cityName), "北京地下城");
  for (Text* t : {panel->text_day1_weather, panel->text_day2_weather, panel->text_day3_weather})
    EXPECT_EQ(txt(t), ForecastPanel::kNoDataText);
  EXPECT_TRUE(log->alerts.empty());
}

// A failed lookup is said on the panel; the next showing asks again and a reply clears it.
TEST_F(WeatherPanel, AFailureIsSaidAndTheNextShowingTriesAgain) {
  server.route(kGeo, {503, "busy", "text/plain"});
  show();
  EXPECT_EQ(txt(panel->text_service), ForecastPanel::kServiceFailedText);
  EXPECT_EQ(panel->text_service->color.r, hud::kWarn.r);  // a fault reads as one
  EXPECT_EQ(txt(panel->text_serviceHint), "");
  EXPECT_EQ(txt(panel->text_day1_weather), ForecastPanel::kNoDataText);
  size_t asked = targets(kGeo).size();
  answer(kGeo, "geocode_beijing.xml");
  answer(kCast, "forecast_beijing.xml");
  reshow();
  EXPECT_GT(targets(kGeo).size(), asked);
  EXPECT_EQ(txt(panel->text_day1temp), "12°");
  EXPECT_EQ(txt(panel->text_service), "");
}

}  // namespace
}  // namespace qz
