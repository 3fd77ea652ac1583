// The libFuzzer entry point of one target, chosen when compiling
// (-DKV_FUZZ_TARGET=<name>).
#include <cstddef>
#include <cstdint>

#include "targets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return kv_fuzz::KV_FUZZ_TARGET(data, size);
}
