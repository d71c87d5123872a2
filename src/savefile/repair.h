#pragma once
// Taking back what an interrupted save of ours left at the end of the file.

#include "savefile/failure.h"
#include "savefile/openpolicy.h"

#include <sys/types.h>

namespace sapienta {

// What the next save does about a mark it finds, decided by reading alone.
struct RepairPlan {
    enum class Step {
        Nothing,  // no mark, the usual case
        DropMark, // a mark not to be trusted (or nothing torn): dropped, nothing cut
        CutTorn,  // the file ends in the torn part, from `start` to `end`
        Refuse,   // the file may end in a torn part that cannot be read: the mark stays
    };
    Step step = Step::Nothing;
    off_t start = 0;
    off_t end = 0;
    Failure refusal; // why, for Refuse
};

// The next save cuts the file back to the mark's start only when the file ends
// at one of the mark's page boundaries and the bytes past the start have that
// digest: the very beginning of the entry that the interrupted save was
// writing. Any other mark (a backup copied over the file, a note appended by
// hand, a mark that someone else made) is dropped and nothing is cut. Where
// the part cannot be read (a file of mode 0200, a read error), the mark
// stays and the save is refused, so that a later save can take it back.
// Runs under the lock and only reads: reads of a few pages at most.
RepairPlan planRepair(const OpenedFile &file);

// Cuts and drops the mark as planned. When another program wrote after the
// torn part since it was read, nothing is cut, the mark is dropped, and the
// failure says what was left where.
Failure carryOutRepair(const OpenedFile &file, const RepairPlan &plan);

} // namespace sapienta
