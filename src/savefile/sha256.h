#pragma once
// SHA-256 (FIPS 180-4), for the pending mark: a save's mark names the bytes
// it is writing by their digest, short enough to stay inside the file's inode.

#include <array>
#include <cstdint>
#include <string_view>

namespace sapienta {

std::array<std::uint8_t, 32> sha256(std::string_view bytes);

} // namespace sapienta
