#include "savefile/signalguard.h"

#include <atomic>
#include <cstddef>

namespace sapienta {

namespace {

constexpr std::array<int, SignalsDuringSave::kEnding.size() + SignalsDuringSave::kIgnored.size()> kSaveSignals{
    SignalsDuringSave::kEnding[0],  SignalsDuringSave::kEnding[1],  SignalsDuringSave::kEnding[2],
    SignalsDuringSave::kEnding[3],  SignalsDuringSave::kIgnored[0], SignalsDuringSave::kIgnored[1],
    SignalsDuringSave::kIgnored[2]};

// Shared with the handler, which may run on any of the program's threads, at
// any moment: before, during or just after the save's end. Lock-free atomics
// are safe to touch from a handler.
std::atomic<int> g_endingSignal{0};
std::atomic<bool> g_saving{false};
std::array<struct sigaction, kSaveSignals.size()> g_previous{};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void holdEndingSignal(int signal)
{
    // Recorded first and the save's state read after: either the save's end
    // finds the signal, or the handler finds the save over and passes the
    // signal on itself. It is never lost in between.
    int none = 0;
    g_endingSignal.compare_exchange_strong(none, signal);
    if (g_saving.load())
        return;
    for (std::size_t i = 0; i < SignalsDuringSave::kEnding.size(); ++i) {
        if (SignalsDuringSave::kEnding[i] == signal) {
            ::sigaction(signal, &g_previous[i], nullptr);
            ::raise(signal); // taken with the previous action once this returns
        }
    }
}

} // namespace

SignalsDuringSave::SignalsDuringSave()
{
    g_endingSignal.store(0);
    g_saving.store(true);
    struct sigaction hold {};
    hold.sa_handler = holdEndingSignal;
    sigemptyset(&hold.sa_mask);
    for (const int signal : kEnding)
        sigaddset(&hold.sa_mask, signal);
    hold.sa_flags = SA_RESTART;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (std::size_t i = 0; i < kSaveSignals.size(); ++i) {
        const bool ending = i < kEnding.size();
        m_saved[i] = ::sigaction(kSaveSignals[i], ending ? &hold : &ignore, &g_previous[i]) == 0;
    }
}

SignalsDuringSave::~SignalsDuringSave()
{
    g_saving.store(false);
    for (std::size_t i = 0; i < kSaveSignals.size(); ++i)
        if (m_saved[i])
            ::sigaction(kSaveSignals[i], &g_previous[i], nullptr);
    // Now the signal does what it would have done: by default, end the
    // program; if it was ignored before the save, nothing.
    if (const int signal = g_endingSignal.exchange(0); signal != 0)
        ::raise(signal);
}

bool SignalsDuringSave::endingAsked()
{
    return g_endingSignal.load() != 0;
}

} // namespace sapienta
