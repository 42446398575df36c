/*
 * Colours a list of images by department, from the stored value each time the object is shown, or
 * from a name passed to ChangeColor, which leaves the store as it is.
 */
#include "shell/department_tint.hpp"
#include "engine/core/log.hpp"

#include <cstdio>

#include "engine/core/scene.hpp"

namespace qz {

DepartmentTint::DepartmentTint() {
  field("_imgColors", _imgColors);
  scalar("idType", idType);
}

void DepartmentTint::on_create() { gameInfo.emplace(store_of(scene())); }

void DepartmentTint::on_show() {
  if (!gameInfo) gameInfo.emplace(store_of(scene()));
  idType = gameInfo->GetStr(gameInfo->IDtype);
  ChangeColor(idType);
}

void DepartmentTint::ChangeColor(const std::string& str) {
  log_debug("change color " + str);
  if (!gameInfo) gameInfo.emplace(store_of(scene()));
  // An empty or unknown department keeps this colour.
  Color c = gameInfo->color_jishu;
  if (str == "工程部")
    c = gameInfo->color_gongcheng;
  else if (str == "安全部")
    c = gameInfo->color_anauqn;
  // Alpha is replaced too: a rule built at 0.7 becomes fully opaque.
  for (Image* img : _imgColors)
    if (img) img->color = c;
}

}  // namespace qz
