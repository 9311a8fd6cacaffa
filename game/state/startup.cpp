#include "game/state/startup.h"

#include "engine/store/settings_store.h"
#include "game/state/modules.h"

namespace velgrim {

void RunStartupLoad() {
  vg::SettingsStore& store = vg::Settings::Instance();
  int count = store.GetInt("SaveTotalUseGame", 0);
  // A negative count can only be a hand edit; it counts as a store that never saw a start.
  if (count < 0) count = 0;
  Modules::totalUseGame = count;
  if (count == 0) {
    // The free hoverboard and free key timers count from the first start.
    Modules::SaveNewDateTime("GetSkis");
    Modules::SaveNewDateTime("GetKey");
  }
  Modules::totalUseGame = count >= 1000 ? 1000 : count + 1;
  store.SetInt("SaveTotalUseGame", Modules::totalUseGame);
  store.Flush();
  Modules::LoadDataSave();
}

}  // namespace velgrim
