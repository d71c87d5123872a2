#include "savefile/filelock.h"

#include "savefile/signalguard.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace sapienta {

namespace {

void wakeFromLockWait(int) {}

// A timer that interrupts this thread's blocking calls every 50 ms with a
// signal of its own, handled and drained, so a wait in the kernel can end.
class WakeTimer {
public:
    WakeTimer()
    {
        struct sigaction wake {};
        wake.sa_handler = wakeFromLockWait; // no SA_RESTART: the wait returns EINTR
        sigemptyset(&wake.sa_mask);
        if (::sigaction(signal(), &wake, &m_previous) != 0)
            return;
        m_handled = true;
        sigevent event {};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = signal();
        event._sigev_un._tid = ::gettid();
        if (::timer_create(CLOCK_MONOTONIC, &event, &m_timer) != 0)
            return;
        m_armed = true;
        itimerspec every{{0, 50'000'000}, {0, 50'000'000}};
        ::timer_settime(m_timer, 0, &every, nullptr);
    }
    ~WakeTimer()
    {
        if (m_armed)
            ::timer_delete(m_timer);
        if (!m_handled)
            return;
        // A tick may still be queued; taken here, it cannot reach the old action.
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, signal());
        sigset_t old;
        ::pthread_sigmask(SIG_BLOCK, &set, &old);
        const timespec now{0, 0};
        while (::sigtimedwait(&set, nullptr, &now) > 0) {
        }
        ::sigaction(signal(), &m_previous, nullptr);
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    WakeTimer(const WakeTimer &) = delete;
    WakeTimer &operator=(const WakeTimer &) = delete;
    bool armed() const { return m_armed; }

private:
    static int signal() { return SIGRTMIN; }
    struct sigaction m_previous {};
    timer_t m_timer {};
    bool m_handled = false;
    bool m_armed = false;
};

enum class Try { Taken, Held, Unsupported };

Try tryFlock(int fd, bool wait)
{
    if (::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) == 0)
        return Try::Taken;
    return errno == EWOULDBLOCK || errno == EINTR ? Try::Held : Try::Unsupported;
}

// An open-file-description lock belongs to this open file, as flock does, so
// it is given back when the file is closed, and it conflicts with the POSIX
// locks that other processes hold on any part of the file.
Try tryRangeLock(int fd, bool wait)
{
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0; // to the end, however far the file grows
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &whole) == 0)
        return Try::Taken;
    return errno == EAGAIN || errno == EACCES || errno == EINTR ? Try::Held : Try::Unsupported;
}

// Other instances' saves hold the lock for milliseconds; a program that holds
// it longer is not waited for. The wait is the kernel's, in line with the
// other waiters, so one instance saving without pause cannot starve another.
Lock waitFor(Try (*take)(int, bool), int fd, SaveClock::time_point deadline)
{
    switch (take(fd, false)) {
    case Try::Taken:
        return Lock::Held; // the usual case: nobody else is saving
    case Try::Unsupported:
        return Lock::Unsupported;
    case Try::Held:
        break;
    }
    const WakeTimer timer;
    for (;;) {
        if (SignalsDuringSave::endingAsked())
            return Lock::Abandoned;
        if (SaveClock::now() >= deadline)
            return Lock::Busy;
        switch (take(fd, timer.armed())) {
        case Try::Taken:
            return Lock::Held;
        case Try::Unsupported:
            return Lock::Unsupported;
        case Try::Held:
            break;
        }
        if (!timer.armed()) // no timer to be had: look again now and then
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

Lock lockWithin(int fd, SaveClock::time_point deadline)
{
    // Instances of this program take flock first, then the range lock, always
    // in this order, so two of them never hold one each.
    const Lock own = waitFor(tryFlock, fd, deadline);
    if (own == Lock::Busy || own == Lock::Abandoned)
        return own;
    const Lock others = waitFor(tryRangeLock, fd, deadline);
    if (others == Lock::Busy || others == Lock::Abandoned)
        return others;
    // Where the filesystem has only one of the two kinds, that one is held.
    return own == Lock::Held || others == Lock::Held ? Lock::Held : Lock::Unsupported;
}

} // namespace sapienta
