// One sample of the counter device: the cumulative counters and signal states of a "$CNT," line,
// after the device pins are mapped to the REG, BIG and AT roles. Not serialised.
#pragma once

#include <cstdint>

namespace kvr {

struct Raw {
  bool Have = false;  // a sample has been taken (false: the next one is only a baseline)
  uint32_t In = 0;
  uint32_t Out = 0;
  uint32_t RegCnt = 0;
  uint32_t BigCnt = 0;
  bool RegSt = false;
  bool BigSt = false;
  bool HasAT = false;  // the sample carries the AT role
  uint32_t AtCnt = 0;
  bool AtSt = false;
  bool Link = false;
  int64_t Seq = 0;
  int64_t LastRx = 0;  // reception time, epoch ms from the machine's clock
};

}  // namespace kvr
