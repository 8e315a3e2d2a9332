// The colour table built the straightforward way: two searches over all 16
// palette colours, 32 square roots per entry. Used to check the fast builder
// entry for entry, and as the baseline of its benchmark.
#pragma once

#include "player/console/color_table.h"

void build_color_table_reference(ColorTable& table);
