// The core executable carried inside the launcher: the stripped kvr-core of the same build, put
// into the read-only data of the launcher by the assembler (core_image.cpp), never copied.
#pragma once

#include <cstdint>
#include <span>

namespace kvr::launcher {

std::span<const uint8_t> coreImage();

}  // namespace kvr::launcher
