#pragma once
// What a save may open, and how it finds the file behind a name: never
// blocking, only into a file, pipe or device that takes bytes at once, and
// through a symbolic link only where nobody else could have planted it.

#include "savefile/failure.h"
#include "savefile/filelock.h"
#include "savefile/uniquefd.h"

#include <functional>
#include <string>
#include <sys/stat.h>

namespace sapienta {

struct OpenedFile {
    UniqueFd fd;         // open for appending
    struct stat st {};   // what it is, as opened
    UniqueFd folder;     // the folder the file was found in, at the end of any links
    std::string name;    // the file's name in that folder
    std::string spelled; // that name as the path or a link spelled it, for messages
};

// Opens `path` to append to and says what it is; an empty fd and the reason
// in `failure` if it is nothing a save can go into without waiting or harm.
// Each symbolic link on the way, to a folder or to the file, is followed only
// if the folder it lies in is not one everyone may write to, or if it is, the
// sticky bit keeps its names to their owners and the user or the folder's
// owner made the link: the rule the kernel's protected_symlinks keeps, kept
// here on machines where it is off, for every link of a chain.
//
//
// A named pipe or a file that another user made in a folder that others may
// write to and whose sticky bit is set (/tmp) is refused, unless the folder's
// owner made it: anyone can put a pipe there that they read, or a file open
// to all, under the name the save will use. The rule the kernel's
// protected_fifos and protected_regular keep at 2, kept here on machines
// where they are lower.
//
// A file that another program holds a lease on (F_SETLEASE, as file-sharing
// servers take) opens once that program has given the lease back, which the
// open asks it to do; it is waited for until `deadline`.
//
// `afterFailedOpen`, for tests: runs each time opening the file itself fails,
// before the save looks at what the name now is.
OpenedFile openSaveFile(const std::string &path, Failure &failure, SaveClock::time_point deadline,
                        const std::function<void()> &afterFailedOpen = {});

// Whether `path` leads, by the same rules, to the very file `file` holds
// (same device, same inode) and that file still has a name at all.
bool stillNamedBy(const std::string &path, const OpenedFile &file);

// The same file opened once more, for reading: through its folder and name,
// checked to be the same file, or through /proc where the name fails. Empty
// when the file cannot be read (a file of mode 0200).
UniqueFd openForReading(const OpenedFile &file);

} // namespace sapienta
