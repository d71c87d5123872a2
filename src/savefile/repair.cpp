#include "savefile/repair.h"

#include "savefile/cutback.h"
#include "savefile/pendingmark.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace sapienta {

namespace {

constexpr const char *kCannotRead =
    "the file may end in part of an entry that a save did not finish, and it cannot be read to take that part back";

// 0, or the error that stopped the read (EIO where the file ended early).
int readAt(int fd, off_t at, std::string &bytes)
{
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, at + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

RepairPlan refusal(int error, std::string reason)
{
    RepairPlan plan;
    plan.step = RepairPlan::Step::Refuse;
    plan.refusal = {error, std::move(reason)};
    return plan;
}

} // namespace

RepairPlan planRepair(const OpenedFile &file)
{
    const int fd = file.fd.get();
    std::string text;
    switch (readMark(fd, text)) {
    case MarkOnFile::None:
        return {};
    case MarkOnFile::Unreadable:
        return refusal(EACCES, kCannotRead);
    case MarkOnFile::Found:
        break;
    }
    RepairPlan drop;
    drop.step = RepairPlan::Step::DropMark;
    struct stat st {};
    const auto pending = parseMark(text);
    if (!pending || ::fstat(fd, &st) != 0)
        return drop;
    const off_t part = st.st_size - pending->start;
    const auto tear = std::find_if(pending->tears.begin(), pending->tears.end(),
                                   [part](const TearPoint &t) { return t.part == part; });
    if (part <= 0 || tear == pending->tears.end())
        return drop;
    // The file was opened for writing only; it is read through a second open
    // of the same file, never trusting the name alone, and closed again before
    // any cut.
    const UniqueFd reader = openForReading(file);
    if (!reader)
        return refusal(EACCES, kCannotRead); // a later save that may read it takes it back
    // A tear point lies inside the entry, and no entry is longer than
    // kLongestEntry: this reads a few pages at the most.
    std::string tail(static_cast<std::size_t>(part), '\0');
    if (const int error = readAt(reader.get(), pending->start, tail); error != 0)
        return refusal(error, std::string(kCannotRead) + " (" + std::strerror(error) + ")");
    if (digestOf(tail) != tear->digest)
        return drop;
    RepairPlan cut;
    cut.step = RepairPlan::Step::CutTorn;
    cut.start = pending->start;
    cut.end = st.st_size;
    return cut;
}

Failure carryOutRepair(const OpenedFile &file, const RepairPlan &plan)
{
    const int fd = file.fd.get();
    switch (plan.step) {
    case RepairPlan::Step::Nothing:
        return {};
    case RepairPlan::Step::Refuse:
        return plan.refusal;
    case RepairPlan::Step::DropMark:
        clearPending(fd);
        return {};
    case RepairPlan::Step::CutTorn:
        break;
    }
    const CutBack cut = cutBackOwnBytes(fd, plan.start, plan.end);
    // Refused: no cutting here (an append-only file), left as it is.
    clearPending(fd);
    if (cut != CutBack::Overtaken)
        return {};
    return {EBUSY, "another program wrote to the file after part of an entry that a save did not finish, so "
                   "nothing was cut: that part, from byte " + std::to_string(plan.start)
                       + " on, and what follows it were left as they are"};
}

} // namespace sapienta
