#pragma once
// An in-memory stand-in for the saved-passages file, so the window logic's
// saving is tested without touching the disk.

#include "savefile/passagewriter.h"

#include <string>
#include <vector>

namespace sapienta::test {

// A PassageWriter that keeps the entries in memory, or fails with a reason.
class FakeWriter : public PassageWriter {
public:
    std::vector<std::string> entries;
    std::string failReason; // non-empty: every append fails with it

    SaveResult append(std::string_view entry) override
    {
        if (!failReason.empty())
            return {false, "Sapienta.txt", "/nowhere", failReason};
        entries.emplace_back(entry);
        return {true, "Sapienta.txt", "/nowhere", {}};
    }
};

} // namespace sapienta::test
