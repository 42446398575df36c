// The screen list: index, object name, title and the builder of each screen's layout.
#include "app/terminal.hpp"
#include "boot/views.hpp"
#include "devices/archive_view.hpp"
#include "devices/views.hpp"
#include "messenger/views.hpp"
#include "profile/views.hpp"
#include "weather/views.hpp"

namespace qz {

// Built on the first call and shared afterwards, so the returned reference stays valid until the
// program ends.
const std::vector<ScreenEntry>& screen_table() {
  // Each entry's index equals its position, 0 to 12; keep both in step when inserting. The Engine
  // and daohang lambdas look up their world object only when the builder runs, so it must be under
  // the scene root by then.
  static const std::vector<ScreenEntry> table = {
      {0, "Home", "身份信息", build_home},
      {1, "Settings", "系统设置", build_settings},
      {2, "Messenger", "通讯", build_messenger},
      {3, "Weather", "气象", build_weather},
      {4, "Engine", "行星发动机", [](Object& s) { build_engine(s, *s.scene().root().find("EngineWorld")); }},
      {5, "Timer", "倒计时", build_timer},
      {6, "Vitals", "设备状态", build_vitals},
      {7, "Badge", "工作证", build_badge},
      {8, "daohang", "导航", [](Object& s) { build_map(s, *s.scene().root().find("MapWorld")); }},
      {9, "Boot", "730K", build_boot},
      {10, "Planet", "星球", build_planet},
      {11, "Archive", "档案", build_archive},
      {12, "Lottery", "地下城抽签", build_lottery},
  };
  return table;
}

}  // namespace qz
