// The made-up setting table of the shipped example preset, which the demo plays when it is asked
// for a setting. Spaced like published tables: BIG within about ±8 % of its middle across the six
// settings, REG further apart, and the 6-medal row a few per cent between neighbours, so a day of
// play leans towards the true setting without settling it.
#pragma once

#include "engine/setting_table.h"

namespace kvr {

const SettingTable& exampleSettingTable();

}  // namespace kvr
