#pragma once
// The weather panel: a three-day forecast for the stored city, or random but plausible values
// with an alert when the service cannot find the city.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/routine.hpp"
#include "engine/ui/widgets.hpp"
#include "shell/game_info.hpp"
#include "weather/weather_client.hpp"

namespace qz {

class ForecastPanel : public Component {
  QZ_COMPONENT_NAMED("IPLocationExample")
 public:
  ForecastPanel();

  Text* text_day1week = nullptr;
  Text* text_day1temp = nullptr;
  Text* text_day1_weather = nullptr;
  Text* text_day1alltemp = nullptr;
  Text* text_day1wind = nullptr;
  Text* text_day1uptime = nullptr;
  Text* text_day1time = nullptr;
  Text* text_day2week = nullptr;
  Text* text_day2_weather = nullptr;
  Text* text_day2alltemp = nullptr;
  Text* text_day2time = nullptr;
  Text* text_day3week = nullptr;
  Text* text_day3_weather = nullptr;
  Text* text_day3alltemp = nullptr;
  Text* text_day3time = nullptr;
  Text* text_cityName = nullptr;
  Text* text_mapInfo = nullptr;
  // The state of the weather service, said on the panel: not set up (and where to set it), or
  // not reachable this time (the next showing tries again). Empty while replies come.
  Text* text_service = nullptr;
  Text* text_serviceHint = nullptr;  // the quieter line under it: where the key is set
  Image* img_day1Weather = nullptr;
  Image* img_day2Weather = nullptr;
  Image* img_day3Weather = nullptr;
  // Icons by the table's index: 0 cloud/overcast/clearing, 1 sunny, 2 rain, 3 wind,
  // 4 thunderstorm, 5 sleet, 6 snow, 7 fog.
  std::vector<std::shared_ptr<Sprite>> sprite;

  // Request state. The key is never logged, shown or registered for scripts.
  std::string key;
  std::string code;  // the last area code found in this run; empty before the first
  std::string weatherurl;
  std::string cityurl;
  std::optional<GameInfo> gameInfo;

  // Without a key: the panel's own words, and the exact place to set it in a quieter line below.
  static constexpr const char* kNoServiceText = "气象站未接入 · 地表观测数据暂不可用";
  static constexpr const char* kNoServiceHintLead = "接入气象服务：";
  // The day phrases before a reply: waiting only while a request is out, else no data.
  static constexpr const char* kWaitingText = "等待数据";
  static constexpr const char* kNoDataText = "暂无数据";
  static constexpr const char* kServiceFailedText = "气象服务暂时无法连接，再次打开本界面时将重试";
  static constexpr const char* kFallbackAlert =
      "该区域天气查询失败，已显示随机值。请查询网络状态或地区名称。";

  // The panel's service line: a fault in the alert colour, the missing service in the panel's
  // own, with the place to set the key below it.
  void say(const char* text);
  // One refresh: title, geocoding, then the forecast or the fallback.
  void Refresh();
  // Reads a geocoding reply and keeps its area code.
  GeocodeReading ToObject(std::string_view xmlData);
  // Fills the panel from one forecast root; returns whether it was read to the end.
  bool Fill(const ForecastValues& v);
  void NotFindCity();
  // Index into `sprite`, or none.
  static std::optional<int> CheckWeather(std::string_view _value);
  static std::string WeekCheck(std::string_view _value);
  std::string ChangeWeather();
  std::string ChangeWind();

 protected:
  void on_create() override;
  void on_show() override;
  void on_first_frame() override;
  void on_hide() override;

 private:
  // Requests out now, over both lookups of every refresh: what the empty day cards say follows it.
  void request_started();
  void request_ended();
  void no_data_unless_asking();
  void swap_phrases(std::string_view from, const char* to);
  int in_flight_ = 0;

  // Both lookups' request: sent and counted as out; then its body, or nothing when it gave no
  // 200 reply (the panel says so, the log names `what` and the reason).
  std::shared_ptr<HttpRequest> send(HttpClient& http, const std::string& url);
  std::optional<std::string> reply_of(HttpRequest& req, const char* what);
  Routine GetCity(std::string url);
  Routine GetWeather(std::string url);
  void set_icon(Image* img, const Text* phrase);
  int draw(int lo, int hi_exclusive);
};

}  // namespace qz
