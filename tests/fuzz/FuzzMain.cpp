// The libFuzzer entry of one target (the fuzzing build makes one program per target).
#include <cstddef>
#include <cstdint>

extern "C" int VANTOR_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return VANTOR_FUZZ_ENTRY(data, size);
}
