#pragma once
// What a save's message names: the file as it was asked for, the folder it
// lies in, and why the save failed.

#include "savefile/passagewriter.h"

#include <string>

namespace sapienta {

// Why a save failed: the system's error, or a reason of our own where the
// error alone would mislead ("No such device or address" for a pipe).
struct Failure {
    int error = 0;
    std::string reason;

    bool failed() const { return error != 0 || !reason.empty(); }
};

// The absolute folder of `path`, taken against the working folder when it is
// relative; or, when the working folder cannot be named, what is known of it.
std::string folderOf(const std::string &path);

SaveResult failedSave(const std::string &path, const Failure &failure);
SaveResult savedTo(const std::string &path);

} // namespace sapienta
