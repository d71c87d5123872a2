#include "savefile/cutback.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sapienta {

CutBack cutBackOwnBytes(int fd, off_t start, off_t end)
{
    // The lease's break notice (SIGIO) is ignored while a save runs; a
    // program that opens the file is held until the lease is given back, a
    // moment later. Refused (others have the file open, another owner's
    // file, a filesystem without leases), the cut goes on without it.
    const bool leased = ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
    struct stat st {};
    CutBack result = CutBack::Refused;
    if (::fstat(fd, &st) == 0) {
        if (st.st_size != end)
            result = CutBack::Overtaken;
        else if (::ftruncate(fd, start) == 0)
            result = CutBack::Cut;
    }
    if (leased)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    if (result == CutBack::Cut)
        ::fsync(fd);
    return result;
}

} // namespace sapienta
