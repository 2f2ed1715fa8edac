#pragma once
// The fixed starting values of every Blowfish key schedule.

#include <array>
#include <cstddef>
#include <cstdint>

namespace skarrow::blowfish {

inline constexpr std::size_t kPArraySize = 18;
inline constexpr std::size_t kSBoxCount = 4;
inline constexpr std::size_t kSBoxSize = 256;

/// P-array before any key is mixed in (the first 18 fraction words of pi).
extern const std::array<std::uint32_t, kPArraySize> kInitialP;
/// S-boxes before any key is mixed in (the next 1,024 fraction words of pi).
extern const std::array<std::array<std::uint32_t, kSBoxSize>, kSBoxCount> kInitialS;

}  // namespace skarrow::blowfish
