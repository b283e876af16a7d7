// What kind of resource a few first bytes suggest, by well-known
// signatures, for the viewer's listing: a guess to pick a preview, never a
// promise. Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// How many first bytes a guess looks at.
inline constexpr std::size_t kKindBytes = 16;

// "png", "jpeg", "gif", "bmp", "wave" (RIFF....WAVE), "text" (printable
// ASCII or well-formed UTF-8, tabs and line ends, no NUL, a sequence cut by
// the end of the bytes allowed), else "data". The bytes are the first ones
// of a resource that has some.
std::string_view GuessKind(std::span<const std::uint8_t> first);
