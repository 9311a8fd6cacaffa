#include "game/state/startup.h"

#include "engine/store/settings_store.h"
#include "game/state/modules.h"

namespace velgrim {

namespace {
constexpr const char* kStartCount = "SaveTotalUseGame";
constexpr int kMostStartsCounted = 1000;
}  // namespace

void RunStartupLoad() {
  vg::SettingsStore& store = vg::Settings::Instance();
  const bool firstStart = !store.HasKey(kStartCount);
  // A count that is no count we wrote (negative, beyond an int, a text) reads as 0 without
  // making this a first start: only a store that never saw one resets the free-reward timers.
  int count = store.GetInt(kStartCount, 0);
  if (count < 0) count = 0;
  if (firstStart) {
    // The free hoverboard and free key timers count from the first start.
    Modules::SaveNewDateTime("GetSkis");
    Modules::SaveNewDateTime("GetKey");
  }
  Modules::totalUseGame = count >= kMostStartsCounted ? kMostStartsCounted : count + 1;
  store.SetInt(kStartCount, Modules::totalUseGame);
  store.Flush();
  Modules::LoadDataSave();
}

}  // namespace velgrim
