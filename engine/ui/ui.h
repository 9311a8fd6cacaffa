#pragma once
// Everything of the interface widgets in one include.
#include "engine/ui/build.h"
#include "engine/ui/canvas.h"
#include "engine/ui/dialog.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_list.h"
#include "engine/ui/selectable.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "engine/ui/touch_area.h"
