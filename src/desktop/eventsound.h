#pragma once
// The desktop's own event sounds, through libcanberra: the sound theme the
// user chose, played by their sound server, and nothing when they turned event
// sounds off. Where no sound server answers, the fallback it is given (the
// toolkit's beep) sounds instead, so a machine that only had that still hears it.
//
// Nothing of it runs before the first sound: the library, its context and
// connection, and the thread that plays are loaded and made then, so start-up
// does not pay for them, and a sound that is slow or cannot play never holds
// up the window.

#include <QString>

#include <memory>

class QObject;
class QThread;
class QWindow;

namespace sapienta {

class EventSoundPlayer;

class EventSound {
public:
    // fallback: called on the GUI thread when a sound cannot play.
    explicit EventSound(void (*fallback)());
    ~EventSound();
    EventSound(const EventSound &) = delete;
    EventSound &operator=(const EventSound &) = delete;

    // Plays the theme's sound for eventId (such as "bell") on behalf of
    // window (none before it is shown), and returns at once.
    void play(const QWindow *window, const char *eventId, const QString &description);

    // Lets the sounds asked for play out (2 s at most), then ends the sound
    // thread; later calls do nothing. The destructor does the same.
    void finish();

private:
    std::unique_ptr<QThread> m_thread;
    QObject *m_inThread = nullptr; // lives in m_thread: queued calls run there
    std::shared_ptr<EventSoundPlayer> m_player;
    void (*m_fallback)() = nullptr;
};

} // namespace sapienta
