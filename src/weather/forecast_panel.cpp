/*
 * Fills a three-day weather panel from a web service in two chained requests. Refresh starts
 * GetCity for the saved city, which stores the area code in a member and starts GetWeather, and
 * Fill writes that reply to the texts and icons. A reply without a geocode leads to NotFindCity,
 * which shows invented weather instead. in_flight_ counts the requests still out, so a failed
 * lookup turns waiting cards into no-data cards only when no other request is pending. A widget
 * that is not set is skipped.
 */
#include "weather/forecast_panel.hpp"

#include "shell/hud_kit.hpp"

#include <array>

#include "engine/core/log.hpp"
#include "engine/core/random.hpp"
#include "engine/core/scene.hpp"

namespace qz {
namespace {

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

void set_text(Text* t, std::string s) {
  if (t) t->set(std::move(s));
}

std::string range_text(const std::string& night, const std::string& day) {
  return night + "°~" + day + "°";
}

// Reply bodies can be large and span lines; the log keeps their head on one line.
std::string log_head(const std::string& body) {
  constexpr size_t kMax = 4096;
  std::string s = body.size() <= kMax ? body : body.substr(0, kMax);
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  // Gives the size of the whole body, not of the part kept: a 5000-byte reply logs its first 4096
  // bytes and "(5000 bytes)".
  if (body.size() > kMax) s += " …(" + std::to_string(body.size()) + " bytes)";
  return s;
}

}  // namespace

ForecastPanel::ForecastPanel() {
  field("text_day1week", text_day1week);
  field("text_day1temp", text_day1temp);
  field("text_day1_weather", text_day1_weather);
  field("text_day1alltemp", text_day1alltemp);
  field("text_day1wind", text_day1wind);
  field("text_day1uptime", text_day1uptime);
  field("text_day1time", text_day1time);
  field("text_day2week", text_day2week);
  field("text_day2_weather", text_day2_weather);
  field("text_day2alltemp", text_day2alltemp);
  field("text_day2time", text_day2time);
  field("text_day3week", text_day3week);
  field("text_day3_weather", text_day3_weather);
  field("text_day3alltemp", text_day3alltemp);
  field("text_day3time", text_day3time);
  field("text_cityName", text_cityName);
  field("text_mapInfo", text_mapInfo);
  field("text_service", text_service);
  field("text_serviceHint", text_serviceHint);
  field("img_day1Weather", img_day1Weather);
  field("img_day2Weather", img_day2Weather);
  field("img_day3Weather", img_day3Weather);
  scalar("code", code);
  // the request texts carry the key: scripts see them masked
  scalar("cityurl", std::function<std::string()>([this] { return loggable_url(cityurl); }));
  scalar("weatherurl", std::function<std::string()>([this] { return loggable_url(weatherurl); }));
}

void ForecastPanel::on_create() {
  // Refresh uses gameInfo without a test, so it has to be built here, before the first showing.
  gameInfo.emplace(store_of(scene()));
  key = scene().services().weather_key;
  IPLocation::configure(scene().services());
  if (key.empty()) log_line("weather: no service key is set (weather.key); no request is sent");
}

void ForecastPanel::on_show() { Refresh(); }

// The first showing refreshes twice: once when shown, once on its first frame.
void ForecastPanel::on_first_frame() { Refresh(); }

// hiding ends the routines, and with them every request they were waiting for
void ForecastPanel::on_hide() { in_flight_ = 0; }

// Changes only cards whose whole text equals `from`, so a card that already shows a forecast keeps
// it through a refresh or a failure.
void ForecastPanel::swap_phrases(std::string_view from, const char* to) {
  for (Text* t : {text_day1_weather, text_day2_weather, text_day3_weather})
    if (t && t->text == from) t->set(to);
}

void ForecastPanel::request_started() {
  ++in_flight_;
  swap_phrases(kNoDataText, kWaitingText);
}

void ForecastPanel::request_ended() {
  if (in_flight_ > 0) --in_flight_;
}

// A lookup that ended without filling a card: unless another one is still out, nothing is coming.
void ForecastPanel::no_data_unless_asking() {
  if (in_flight_ == 0) swap_phrases(kWaitingText, kNoDataText);
}

void ForecastPanel::say(const char* text) {
  set_text(text_service, text);
  // Compares the characters, not the pointers, so an equal text from elsewhere also counts as the
  // missing-key message.
  bool missing = std::string_view(text) == kNoServiceText;
  if (text_service) text_service->color = missing ? hud::kCyan : hud::kWarn;
  const std::string& place = scene().services().weather_key_place;
  // Any other message, the empty one included, clears the hint, so it cannot outlast the message
  // it belongs to.
  set_text(text_serviceHint, missing && !place.empty() ? kNoServiceHintLead + place : std::string());
}

void ForecastPanel::Refresh() {
  std::string city = gameInfo->GetStr(gameInfo->cityName);
  set_text(text_cityName, city + "地下城");
  // without a key the service can only refuse: ask nothing, and say where the key goes
  if (key.empty()) {
    cityurl.clear();
    say(kNoServiceText);
    no_data_unless_asking();
    return;
  }
  cityurl = geocode_url(weather_host_of(scene().services()), city, key);
  start(GetCity(cityurl));
}

// Takes the url by value: the coroutine keeps its own copy across the wait, while a second Refresh
// may assign cityurl again.
Routine ForecastPanel::GetCity(std::string url) {
  HttpClient* http = scene().services().http;
  if (!http) {
    log_line("weather: no network client; the panel stays as it is");
    no_data_unless_asking();
    co_return;
  }
  auto req = send(*http, url);
  co_await wait_request_for(req);
  std::optional<std::string> body = reply_of(*req, "geocode");
  if (!body) co_return;
  GeocodeReading r = ToObject(*body);
  switch (r.result) {
    case GeocodeReading::Result::Unreadable:
      say(kServiceFailedText);
      no_data_unless_asking();
      co_return;
    case GeocodeReading::Result::NoGeocode:
      say("");
      NotFindCity();
      co_return;
    case GeocodeReading::Result::Ready:
      // Uses the member that ToObject has just set. The geocode request is already counted out
      // here, but its cards keep the waiting phrase because nothing calls no_data_unless_asking
      // before GetWeather sends.
      weatherurl = forecast_url(weather_host_of(scene().services()), code, key);
      start(GetWeather(weatherurl));
      co_return;
  }
}

std::shared_ptr<HttpRequest> ForecastPanel::send(HttpClient& http, const std::string& url) {
  auto req = http.get(url, loggable_url(url));
  request_started();
  return req;
}

std::optional<std::string> ForecastPanel::reply_of(HttpRequest& req, const char* what) {
  // Has to come before the failure branch: a request still counting itself would stop
  // no_data_unless_asking from changing the cards. On failure the message and cards are dealt with
  // here, so callers just return.
  request_ended();
  HttpResult res = finish_request(req);
  // only a 200 is a reply: anything else (which may quote the request) is neither read nor logged
  if (res.status != 200) {
    log_line(std::string("weather: ") + what + " request failed: " + failure_of(res));
    say(kServiceFailedText);
    no_data_unless_asking();
    return std::nullopt;
  }
  log_line(std::string("weather: ") + what + " reply: " + log_head(res.body));
  return std::move(res.body);
}

GeocodeReading ForecastPanel::ToObject(std::string_view xmlData) {
  GeocodeReading r = read_geocode(xmlData);
  // A reading without a code leaves the earlier one in place.
  if (r.code) {
    log_line("weather: area code " + *r.code);
    code = *r.code;
  }
  return r;
}

Routine ForecastPanel::GetWeather(std::string url) {
  HttpClient* http = scene().services().http;
  if (!http) co_return;
  auto req = send(*http, url);
  co_await wait_request_for(req);
  std::optional<std::string> body = reply_of(*req, "forecast");
  if (!body) co_return;
  ForecastReading r = read_forecast(*body);
  // Roots are applied in order, so a later one overwrites the values of an earlier one. With no
  // roots nothing is filled, and the next step settles the cards.
  for (const ForecastValues& v : r.roots) Fill(v);
  no_data_unless_asking();  // a reply that stopped part way leaves the rest empty
}

// Returns false at the first missing value, but what was written before it stays on the panel. The
// service message is cleared only after all three days are complete.
bool ForecastPanel::Fill(const ForecastValues& v) {
  // Each step needs its value; the first one missing stops the filling there.
  if (!v.city) return false;
  log_line("weather: forecast for " + *v.city);

  const ForecastDay& d0 = v.days[0];
  if (!d0.week) return false;
  set_text(text_day1week, WeekCheck(*d0.week));
  if (!d0.daytemp) return false;
  set_text(text_day1temp, *d0.daytemp + "°");
  if (!d0.dayweather) return false;
  set_text(text_day1_weather, *d0.dayweather);
  if (!d0.nighttemp) return false;
  // Night comes first, as the low end: night 12 and day 20 give "12°~20°".
  set_text(text_day1alltemp, range_text(*d0.nighttemp, *d0.daytemp));
  if (!d0.daywind || !d0.daypower) return false;
  set_text(text_day1wind, *d0.daywind + "风" + *d0.daypower + "级");
  if (!v.reporttime) return false;
  set_text(text_day1uptime, "更新时间：" + *v.reporttime);
  if (!d0.date) return false;
  set_text(text_day1time, *d0.date);
  // Reads the phrase back from the text widget, so it must follow the set_text that writes the
  // weather.
  set_icon(img_day1Weather, text_day1_weather);

  struct Row {
    Text *week, *weather, *alltemp, *time;
    Image* img;
  };
  const std::array<Row, 2> rows = {{
      {text_day2week, text_day2_weather, text_day2alltemp, text_day2time, img_day2Weather},
      {text_day3week, text_day3_weather, text_day3alltemp, text_day3time, img_day3Weather},
  }};
  for (size_t k = 1; k <= 2; ++k) {
    const ForecastDay& d = v.days[k];
    const Row& row = rows[k - 1];
    if (!d.week) return false;
    set_text(row.week, WeekCheck(*d.week));
    if (!d.dayweather) return false;
    set_text(row.weather, *d.dayweather);
    if (!d.nighttemp || !d.daytemp) return false;
    set_text(row.alltemp, range_text(*d.nighttemp, *d.daytemp));
    if (!d.date) return false;
    set_text(row.time, *d.date);
    set_icon(row.img, row.weather);
  }
  if (text_mapInfo) text_mapInfo->set_enabled(true);
  say("");
  return true;
}

// Clears the week, date and update-time texts, which have no invented counterpart, and turns
// text_mapInfo off until a complete Fill turns it on again.
void ForecastPanel::NotFindCity() {
  object().send_upwards("Alert", std::string(kFallbackAlert));
  if (text_mapInfo) text_mapInfo->set_enabled(false);
  for (Text* t : {text_day1week, text_day2week, text_day3week, text_day1time, text_day2time,
                  text_day3time, text_day1uptime})
    set_text(t, "");

  // From -40 to 39, as the upper bound is exclusive. The ranges of all three days are built around
  // this one value.
  int t = draw(-40, 40);
  set_text(text_day1temp, std::to_string(t) + "°");
  set_text(text_day1_weather, ChangeWeather());
  set_text(text_day2_weather, ChangeWeather());
  set_text(text_day3_weather, ChangeWeather());
  set_icon(img_day1Weather, text_day1_weather);
  set_icon(img_day2Weather, text_day2_weather);
  set_icon(img_day3Weather, text_day3_weather);
  set_text(text_day1wind, ChangeWind());
  for (Text* range : {text_day1alltemp, text_day2alltemp, text_day3alltemp}) {
    // Both offsets are 3 to 9, so t lies strictly inside each range: t = 5, a = 4, b = 7 gives
    // "1°~12°".
    int a = draw(3, 10);
    int b = draw(3, 10);
    set_text(range, std::to_string(t - a) + "°~" + std::to_string(t + b) + "°");
  }
}

// Returns an index into sprite, or nothing for an unknown or empty phrase. Specific rows stand
// before general ones: "雷阵雨" and "雨加雪" both contain "雨" and would end as 2 if that row came first.
// "晴" has to match whole, so "晴转小雨" falls through to rain.
std::optional<int> ForecastPanel::CheckWeather(std::string_view v) {
  // first matching row wins, so "小雨转晴" is clearing, not rain
  if (contains(v, "转晴") || contains(v, "阴") || contains(v, "多云")) return 0;
  if (v == "晴") return 1;
  if (contains(v, "雷阵雨")) return 4;
  if (contains(v, "雨加雪")) return 5;
  if (contains(v, "雨")) return 2;
  if (contains(v, "风")) return 3;
  if (contains(v, "雪")) return 6;
  if (contains(v, "雾")) return 7;
  return std::nullopt;
}

std::string ForecastPanel::WeekCheck(std::string_view v) {
  static constexpr std::array<const char*, 7> kDays = {"星 期 一", "星 期 二", "星 期 三", "星 期 四",
                                                      "星 期 五", "星 期 六", "星 期 日"};
  // Accepts a single digit only: "1" gives index 0, "7" gives index 6, and "0", "10" or an empty
  // string give an empty label.
  if (v.size() == 1 && v[0] >= '1' && v[0] <= '7') return kDays[static_cast<size_t>(v[0] - '1')];
  return "";
}

std::string ForecastPanel::ChangeWeather() {
  static constexpr std::array<const char*, 6> kPhrases = {"多云转晴", "晴", "小雨", "风", "雷阵雨", "雨夹雪"};
  return kPhrases[static_cast<size_t>(draw(0, 6))];
}

std::string ForecastPanel::ChangeWind() {
  // three of the seven outcomes have no direction
  static constexpr std::array<const char*, 7> kDirections = {"东", "西", "南", "北", "", "", ""};
  std::string dir = kDirections[static_cast<size_t>(draw(0, 7))];
  // Gives 1 or 2, so results look like "北风2级", or "风1级" when the direction is empty.
  int force = draw(1, 3);
  return dir + "风" + std::to_string(force) + "级";
}

void ForecastPanel::set_icon(Image* img, const Text* phrase) {
  if (!img) return;
  std::optional<int> i = CheckWeather(phrase ? std::string_view(phrase->text) : std::string_view());
  // The size test covers a sprite list shorter than the indexes CheckWeather can return. An
  // unknown phrase or an index beyond the list removes the old picture, so it cannot stay beside a
  // new text.
  if (i && static_cast<size_t>(*i) < sprite.size())
    img->set_sprite(sprite[static_cast<size_t>(*i)]);
  else
    img->set_sprite(nullptr);
}

// Takes the scene's generator when there is one, otherwise the shared one. The exclusive upper
// bound lets callers pass an array's size, as draw(0, 6) does for six phrases.
int ForecastPanel::draw(int lo, int hi_exclusive) {
  Random* r = scene().services().random;
  return (r ? *r : shared_random()).range(lo, hi_exclusive);
}

}  // namespace qz
