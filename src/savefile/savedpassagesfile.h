#pragma once
// The saved-passages file: one entry per save, only ever appended to.

#include <string>
#include <string_view>

namespace sapienta {

// The bytes of one entry: CR LF, the label text in Windows-1252, CR LF, CR LF.
std::string encodeSavedEntry(std::u16string_view labelText);

struct SaveResult {
    bool ok = false;
    std::string file;   // the file name as it was opened, e.g. "Sapienta.txt"
    std::string folder; // absolute path of the folder it lies in
    std::string reason; // the system's reason when !ok, e.g. "Permission denied"
};

// Where entries go. The window logic holds a PassageWriter& so tests can hand in
// a failing or recording one.
class PassageWriter {
public:
    virtual ~PassageWriter() = default;
    // Appends the entry whole or not at all, and returns only once it is on disk.
    virtual SaveResult append(std::string_view entry) = 0;
};

class SavedPassagesFile final : public PassageWriter {
public:
    // A relative path is taken against the working directory at each save.
    explicit SavedPassagesFile(std::string path = "Sapienta.txt");
    SaveResult append(std::string_view entry) override;

private:
    std::string m_path;
};

} // namespace sapienta
