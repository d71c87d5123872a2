/*
 * Turns an entry about to be written into a short text kept as an extended attribute on the file,
 * and reads that text back strictly. A save calls markPending before its first write and
 * clearPending once the write has succeeded or been cut back, so a mark found by a later save
 * means the earlier one never got that far. That later save passes the text from readMark through
 * parseMark, which accepts only what composeMark can produce. Nothing is held between calls: the
 * attribute on the open file is the only state.
 */
#include "savefile/pendingmark.h"

#include "savefile/passagewriter.h"

#include <algorithm>
#include <cerrno>
#include <sha2.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace sapienta {

namespace {

constexpr std::size_t kMarkLimit = 64 * 1024; // the most an attribute holds on Linux

// Decimal digits as this program writes them: no sign, no blanks, no leading
// zeros, no more than off_t holds.
std::optional<off_t> parseNumber(std::string_view digits)
{
    // Eighteen digits stay below 2^63, so the sum cannot overflow a 64-bit off_t. A lone "0"
    // passes, as an entry may start at byte 0, but "007" does not.
    if (digits.empty() || digits.size() > 18 || (digits[0] == '0' && digits.size() > 1))
        return std::nullopt;
    off_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<Digest> parseDigest(std::string_view hex)
{
    // Exactly 32 digits, which also keeps the index i / 2 below inside the array.
    if (hex.size() != 2 * Digest{}.size())
        return std::nullopt;
    Digest d{};
    for (std::size_t i = 0; i < hex.size(); ++i) {
        const char c = hex[i];
        int nibble = 0;
        if (c >= '0' && c <= '9')
            nibble = c - '0';
        else if (c >= 'a' && c <= 'f')
            nibble = c - 'a' + 10;
        else
            return std::nullopt;
        // Two digits fill one byte, high half first: "a3" makes 0x0a, then 0xa3.
        d[i / 2] = static_cast<std::uint8_t>(d[i / 2] << 4 | nibble);
    }
    return d;
}

} // namespace

Digest digestOf(std::string_view bytes)
{
    SHA2_CTX context;
    SHA256Init(&context);
    SHA256Update(&context, reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
    std::array<std::uint8_t, SHA256_DIGEST_LENGTH> full{};
    SHA256Final(full.data(), &context);
    Digest d{};
    std::copy_n(full.begin(), d.size(), d.begin());
    return d;
}

std::string composeMark(off_t start, std::string_view entry, off_t pageSize)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string mark = std::to_string(start) + ' ' + std::to_string(entry.size());
    const off_t end = start + static_cast<off_t>(entry.size());
    // Starts at the first boundary strictly after `start`, so no part is 0, and stops before
    // `end`, as a whole entry is not torn. With 4096-byte pages, 5000 bytes from 4000 give parts
    // 96 and 4192.
    for (off_t boundary = (start / pageSize + 1) * pageSize; boundary < end; boundary += pageSize) {
        const off_t part = boundary - start;
        mark += ' ';
        mark += std::to_string(part);
        mark += ':';
        // Each digest covers the entry from its first byte, not just one page, so a single
        // comparison vouches for the whole torn part.
        for (const std::uint8_t byte : digestOf(entry.substr(0, static_cast<std::size_t>(part)))) {
            mark += kHex[byte >> 4];
            mark += kHex[byte & 15];
        }
    }
    return mark;
}

std::optional<PendingSave> parseMark(std::string_view text)
{
    std::vector<std::string_view> fields;
    // A doubled or trailing blank yields an empty field, which the checks below refuse.
    for (std::size_t at = 0;;) {
        const auto blank = text.find(' ', at);
        fields.push_back(text.substr(at, blank == std::string_view::npos ? std::string_view::npos : blank - at));
        if (blank == std::string_view::npos)
            break;
        at = blank + 1;
    }
    if (fields.size() < 2)
        return std::nullopt;
    const auto start = parseNumber(fields[0]);
    const auto length = parseNumber(fields[1]);
    // No save of ours writes a longer entry: a mark that claims one would
    // have the next save read that much of the file back for nothing.
    if (!start || !length || *length == 0 || *length > static_cast<off_t>(kLongestEntry))
        return std::nullopt;
    PendingSave pending{*start, *length, {}};
    for (std::size_t i = 2; i < fields.size(); ++i) {
        const auto colon = fields[i].find(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        const auto part = parseNumber(fields[i].substr(0, colon));
        const auto digest = parseDigest(fields[i].substr(colon + 1));
        // Parts must rise strictly from above 0 to below the length, so a file size matches one
        // tear point at most.
        const off_t previous = pending.tears.empty() ? 0 : pending.tears.back().part;
        if (!part || !digest || *part <= previous || *part >= *length)
            return std::nullopt;
        pending.tears.push_back({*part, *digest});
    }
    return pending;
}

bool markPending(int fd, off_t start, std::string_view entry)
{
    // The same bounds parseMark enforces: a mark outside them would be dropped unread by the next
    // save.
    if (entry.empty() || entry.size() > kLongestEntry)
        return false;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const std::string value = composeMark(start, entry, pageSize > 0 ? static_cast<off_t>(pageSize) : 4096);
    return ::fsetxattr(fd, kPendingAttribute, value.data(), value.size(), 0) == 0;
}

MarkOnFile readMark(int fd, std::string &text)
{
    const ssize_t size = ::fgetxattr(fd, kPendingAttribute, nullptr, 0);
    if (size < 0) {
        if (errno != EACCES)
            return MarkOnFile::None;
        // User attributes are read with the file's read permission; their
        // names are listed without it.
        std::string names(kMarkLimit, '\0');
        const ssize_t n = ::flistxattr(fd, names.data(), names.size());
        if (n <= 0)
            return MarkOnFile::None;
        // The names lie end to end, each closed by a NUL that the + 1 steps over.
        for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
            const std::string_view name(names.data() + at);
            if (name == kPendingAttribute)
                return MarkOnFile::Unreadable;
            at += name.size() + 1;
        }
        return MarkOnFile::None;
    }
    text.assign(std::min(static_cast<std::size_t>(size), kMarkLimit), '\0');
    // A failed read leaves the text empty but still counts as Found; parseMark refuses it, so the
    // repair drops the mark.
    const ssize_t n = ::fgetxattr(fd, kPendingAttribute, text.data(), text.size());
    // Grown past the size asked for in between: not a mark of ours (ERANGE).
    text.resize(n >= 0 ? static_cast<std::size_t>(n) : 0);
    return MarkOnFile::Found;
}

void clearPending(int fd)
{
    ::fremovexattr(fd, kPendingAttribute);
}

} // namespace sapienta
