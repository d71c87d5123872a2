#include "app/savemessage.h"

#include "savefile/passagewriter.h"

#include <vector>

namespace sapienta {

namespace {

constexpr char16_t kHex[] = u"0123456789ABCDEF";

// Reasons name files too (a link's target); they may run longer than a name.
constexpr std::size_t kLongestShownReason = 3 * kLongestShownName;

std::u16string hex(char32_t value, int digits)
{
    std::u16string out;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += kHex[(value >> shift) & 0xF];
    return out;
}

// Characters that are not seen as themselves: controls, the direction
// marks, embeddings, overrides and isolates, and those that take no room or
// break a line.
bool mustEscape(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x00AD || c == 0x061C || c == 0x180E
           || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F)
           || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB);
}

// How one character is shown.
std::u16string pieceOf(char32_t c)
{
    switch (c) {
    case U'\n':
        return u"\\n";
    case U'\r':
        return u"\\r";
    case U'\t':
        return u"\\t";
    case U'\\':
        return u"\\\\";
    default:
        break;
    }
    if (c < 0x20)
        return u"\\x" + hex(c, 2);
    if (mustEscape(c))
        return u"\\u" + hex(c, 4);
    std::u16string out;
    if (c >= 0x10000) {
        out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        out += static_cast<char16_t>(c);
    }
    return out;
}

// The name's characters, one piece each; a byte that starts no valid UTF-8
// sequence is a piece "\xNN" of its own.
std::vector<std::u16string> piecesOf(std::string_view name)
{
    std::vector<std::u16string> pieces;
    for (std::size_t i = 0; i < name.size();) {
        const auto byte = [&name](std::size_t at) { return static_cast<unsigned char>(name[at]); };
        const unsigned char lead = byte(i);
        std::size_t length = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
        }
        bool valid = length > 0 && i + length <= name.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80)
                valid = false;
            else
                c = (c << 6) | (byte(i + k) & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are no UTF-8.
        valid = valid && !(length == 3 && c < 0x800) && !(length == 4 && (c < 0x10000 || c > 0x10FFFF))
                && !(c >= 0xD800 && c <= 0xDFFF);
        if (!valid) {
            pieces.push_back(u"\\x" + hex(lead, 2));
            ++i;
            continue;
        }
        pieces.push_back(pieceOf(c));
        i += length;
    }
    return pieces;
}

std::u16string withThousands(std::size_t n)
{
    const std::string ascii = std::to_string(n);
    std::u16string digits(ascii.begin(), ascii.end());
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, u",");
    return digits;
}

} // namespace

std::u16string shownName(std::string_view name, std::size_t longest)
{
    const std::vector<std::u16string> pieces = piecesOf(name);
    std::u16string out;
    if (longest == 0 || pieces.size() <= longest) {
        for (const auto &piece : pieces)
            out += piece;
        return out;
    }
    // The start says where it is, the end which file or folder: both halves stay.
    const std::size_t head = (longest + 1) / 2;
    const std::size_t tail = longest - head;
    for (std::size_t i = 0; i < head; ++i)
        out += pieces[i];
    const std::size_t left = pieces.size() - head - tail;
    out += u" [... " + withThousands(left) + (left == 1 ? u" character" : u" characters") + u" not shown ...] ";
    for (std::size_t i = pieces.size() - tail; i < pieces.size(); ++i)
        out += pieces[i];
    return out;
}

SaveMessage failedSaveMessage(const SaveResult &result)
{
    const auto lines = [&result](std::size_t name, std::size_t reason) {
        return u"File: " + shownName(result.file, name) + u"\r\nFolder: " + shownName(result.folder, name)
               + u"\r\nReason: " + shownName(result.reason, reason);
    };
    SaveMessage message;
    const std::u16string shown = lines(kLongestShownName, kLongestShownReason);
    message.body = u"The passage was not saved.\r\n\r\n" + shown;
    if (const std::u16string whole = lines(0, 0); whole != shown)
        message.details = whole;
    return message;
}

} // namespace sapienta
