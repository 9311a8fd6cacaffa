#pragma once
// The shared interface helpers in one include.
#include "game/ui/helpers/count_number.h"
#include "game/ui/helpers/effect_up_score.h"
#include "game/ui/helpers/power_bars.h"
#include "game/ui/helpers/scene_tools.h"
#include "game/ui/helpers/widget_helpers.h"
