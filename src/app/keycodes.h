/*
 * Names key codes as 16-bit constants, the type the key handler switches on. Being constexpr, they
 * and the results of letter() can serve as case labels.
 */
#pragma once
// Windows virtual-key codes: the codes the key handler works in.

#include <cstdint>

namespace sapienta::vk {

inline constexpr std::int16_t Back = 8;
inline constexpr std::int16_t Tab = 9;
inline constexpr std::int16_t Return = 13;
inline constexpr std::int16_t Shift = 16;
inline constexpr std::int16_t Control = 17;
inline constexpr std::int16_t Menu = 18; // Alt
inline constexpr std::int16_t Escape = 27;
inline constexpr std::int16_t Space = 32;
inline constexpr std::int16_t Prior = 33;
inline constexpr std::int16_t Next = 34;
inline constexpr std::int16_t End = 35;
inline constexpr std::int16_t Home = 36;
inline constexpr std::int16_t Left = 37;
inline constexpr std::int16_t Up = 38;
inline constexpr std::int16_t Right = 39;
inline constexpr std::int16_t Down = 40;
inline constexpr std::int16_t Insert = 45;
inline constexpr std::int16_t Delete = 46;
inline constexpr std::int16_t Digit0 = 48; // '0'..'9' are 48..57
inline constexpr std::int16_t LetterA = 65; // 'A'..'Z' are 65..90
inline constexpr std::int16_t Numpad0 = 96;
inline constexpr std::int16_t F1 = 112;

// Counts on from LetterA: 'C' gives 65 + 2 = 67. Pass capitals only, since 'c' would give 99,
// which lies past the letters, three above Numpad0.
constexpr std::int16_t letter(char c) { return static_cast<std::int16_t>(LetterA + (c - 'A')); }

} // namespace sapienta::vk
