#pragma once
// The pending mark: a save under way, kept on the file itself while its entry
// is written.
//
// The kernel copies a write into the file a page at a time and a SIGKILL can
// stop it between pages, leaving part of an entry that no code of ours
// survives to take back. So the mark says where the entry begins and how long
// it is, and for each page boundary inside it how much of the entry lies
// before that boundary and the digest of those bytes (the first 128 bits of
// SHA-256, in hex):  "<start> <length>", then " <part>:<digest>" per boundary.
// A mark this short stays inside the file's inode, so writing it costs the
// save no more than before. Filesystems without user attributes save as
// before, unmarked.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace sapienta {

inline constexpr const char *kPendingAttribute = "user.sapienta.pending";

using Digest = std::array<std::uint8_t, 16>;

// The first 128 bits of the bytes' SHA-256.
Digest digestOf(std::string_view bytes);

struct TearPoint {
    off_t part = 0; // bytes of the entry before a page boundary
    Digest digest{};
};

struct PendingSave {
    off_t start = 0;
    off_t length = 0;
    std::vector<TearPoint> tears;
};

// The mark of an entry of `entry`'s bytes written from `start` on, with files
// cut into pages of `pageSize` bytes.
std::string composeMark(off_t start, std::string_view entry, off_t pageSize);

// The mark exactly as this program writes it, or nothing: no sign, no blank
// but the one between fields, no leading zero, lower-case hex, tear points in
// order inside the entry, and no entry longer than kLongestEntry.
std::optional<PendingSave> parseMark(std::string_view text);

// Marks the file with the entry about to be written at `start`; false when
// the file keeps no mark (or the entry is too long to be trusted later).
bool markPending(int fd, off_t start, std::string_view entry);

enum class MarkOnFile {
    None,       // no mark, the usual case, or no user attributes here
    Found,      // its text is in `text`
    Unreadable, // a mark is there, but this user may not read it (mode 0200)
};
MarkOnFile readMark(int fd, std::string &text);

void clearPending(int fd);

} // namespace sapienta
