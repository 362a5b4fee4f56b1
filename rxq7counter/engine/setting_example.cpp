/*
 * Supplies one constant table of six settings and three outcome rows, built on first use; its
 * empty prior means uniform.
 */
#include "engine/setting_example.h"

namespace kvr {

const SettingTable& exampleSettingTable() {
  static const SettingTable t{
      {"1", "2", "3", "4", "5", "6"},
      {
          {"big", {282.5, 273.1, 266.4, 259.0, 252.1, 240.9}},
          {"reg", {420.1, 381.0, 344.9, 315.1, 290.0, 240.9}},
          {"class:6", {10.9, 10.7, 10.5, 10.3, 10.0, 9.6}},
      },
      {},
  };
  return t;
}

}  // namespace kvr
