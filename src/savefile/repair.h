#pragma once
// Taking back what an interrupted save of ours left at the end of the file.

#include "savefile/openpolicy.h"

namespace sapienta {

enum class Repair {
    Done,       // nothing torn, a mark not to be trusted dropped, or the torn part cut
    Unreadable, // the file may end in a torn entry but cannot be read to know: the mark stays
};

// The next save cuts the file back to the mark's start only when the file ends
// at one of the mark's page boundaries and the bytes past the start have that
// digest: the very beginning of the entry that the interrupted save was
// writing. Any other mark (a backup copied over the file, a note appended by
// hand, a mark that someone else made) is dropped and nothing is cut. Runs
// under the lock.
Repair repairInterruptedSave(const OpenedFile &file);

} // namespace sapienta
