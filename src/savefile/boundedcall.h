#pragma once
// A call into the filesystem that may never come back (a network share whose
// server stopped answering, a FUSE filesystem that stalls), made on a thread
// of its own and waited for only until a deadline. The kernel cannot be made
// to give the call up; the save can stop waiting for it. Only calls that
// change nothing the save reports on go here: opening (which may create the
// empty file), locking, looking and reading. A call given up on runs to its
// end unseen, and what it gave back (an open file and its lock) is let go.

#include "savefile/filelock.h"
#include "savefile/signalguard.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace sapienta {

// The answer of `call`, or nothing when it has not come by `deadline` or the
// program has been asked to end meanwhile.
template <typename T>
std::optional<T> answerWithin(SaveClock::time_point deadline, std::function<T()> call)
{
    struct Shared {
        std::function<T()> call;
        std::mutex mutex;
        std::condition_variable answered;
        std::optional<T> answer;
        bool givenUp = false;
    };
    auto shared = std::make_shared<Shared>();
    shared->call = std::move(call);
    try {
        std::thread([shared] {
            T answer = shared->call();
            const std::lock_guard lock(shared->mutex);
            if (shared->givenUp)
                return; // nobody waits: the answer is dropped here
            shared->answer.emplace(std::move(answer));
            shared->answered.notify_one();
        }).detach();
    } catch (const std::system_error &) {
        return shared->call(); // no thread to be had: wait as before
    }
    std::unique_lock lock(shared->mutex);
    while (!shared->answer) {
        const auto now = SaveClock::now();
        if (now >= deadline || SignalsDuringSave::endingAsked()) {
            shared->givenUp = true;
            return std::nullopt;
        }
        // A signal asking the program to end wakes nobody here: looked at
        // again every 50 ms.
        shared->answered.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(50)));
    }
    return std::move(shared->answer);
}

} // namespace sapienta
