#include "core_image.h"

// KVR_CORE_IMAGE is the path of the stripped core, given by the build. The assembler reads the
// file into the launcher's read-only data between two labels; the compiler never sees the bytes.
#ifndef KVR_CORE_IMAGE
#error "KVR_CORE_IMAGE names the core executable to embed"
#endif

#if defined(__APPLE__)
#define KVR_ASM_NAME(n) "_" #n
#define KVR_ASM_RODATA ".section __TEXT,__const\n"
#define KVR_ASM_LOCAL(n) ".private_extern " KVR_ASM_NAME(n) "\n"
#else
#define KVR_ASM_NAME(n) #n
#define KVR_ASM_RODATA ".section .rodata.kvr_core_image,\"a\"\n"
#define KVR_ASM_LOCAL(n) ".hidden " KVR_ASM_NAME(n) "\n"
#endif

extern "C" {
extern const uint8_t kvr_core_image_begin[];
extern const uint8_t kvr_core_image_end[];
}

asm(KVR_ASM_RODATA
    ".balign 16\n"
    ".globl " KVR_ASM_NAME(kvr_core_image_begin) "\n"
    KVR_ASM_LOCAL(kvr_core_image_begin)
    KVR_ASM_NAME(kvr_core_image_begin) ":\n"
    ".incbin \"" KVR_CORE_IMAGE "\"\n"
    ".globl " KVR_ASM_NAME(kvr_core_image_end) "\n"
    KVR_ASM_LOCAL(kvr_core_image_end)
    KVR_ASM_NAME(kvr_core_image_end) ":\n"
    ".text\n");

namespace kvr::launcher {

std::span<const uint8_t> coreImage() {
  return {kvr_core_image_begin, static_cast<size_t>(kvr_core_image_end - kvr_core_image_begin)};
}

}  // namespace kvr::launcher
