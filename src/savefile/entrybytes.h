#pragma once
// The bytes of one saved entry, in the file's code page.

#include <string>
#include <string_view>

namespace sapienta {

// The bytes of one entry: CR LF, the label text in Windows-1252, CR LF, CR LF.
std::string encodeSavedEntry(std::u16string_view labelText);

} // namespace sapienta
