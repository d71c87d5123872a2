#include "desktop/eventsound.h"

#include "desktop/loadedlibrary.h"
#include "desktop/platform.h"
#include "desktop/wayland/settingsportal.h"
#include "desktop/x11/xcb.h"
#include "desktop/x11/xsettings.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWindow>

#include <canberra.h>
#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

namespace sapienta {

namespace {

// libcanberra, loaded on the sound thread for the first sound. Linked in, it
// and the five libraries it pulls in would load at every start, about a
// millisecond of start-up and a third of a MiB, for a sound that may never come.
struct Canberra {
    decltype(&ca_context_create) contextCreate = nullptr;
    decltype(&ca_context_destroy) contextDestroy = nullptr;
    decltype(&ca_context_change_props_full) changeProps = nullptr;
    decltype(&ca_context_play_full) play = nullptr;
    decltype(&ca_proplist_create) proplistCreate = nullptr;
    decltype(&ca_proplist_destroy) proplistDestroy = nullptr;
    decltype(&ca_proplist_sets) proplistSets = nullptr;

    // Once loaded, the library stays for the rest of the process.
    bool load()
    {
        LoadedLibrary library("libcanberra.so.0");
        if (library.bind(contextCreate, "ca_context_create") && library.bind(contextDestroy, "ca_context_destroy")
            && library.bind(changeProps, "ca_context_change_props_full") && library.bind(play, "ca_context_play_full")
            && library.bind(proplistCreate, "ca_proplist_create")
            && library.bind(proplistDestroy, "ca_proplist_destroy") && library.bind(proplistSets, "ca_proplist_sets"))
            return true;
        library.close();
        return false;
    }
};

// A property list, freed with its scope.
class Properties {
public:
    explicit Properties(const Canberra &ca) : m_ca(ca)
    {
        if (m_ca.proplistCreate(&m_list) != CA_SUCCESS)
            m_list = nullptr;
    }
    ~Properties()
    {
        if (m_list)
            m_ca.proplistDestroy(m_list);
    }
    Properties(const Properties &) = delete;
    Properties &operator=(const Properties &) = delete;

    explicit operator bool() const { return m_list != nullptr; }
    ca_proplist *list() const { return m_list; }
    void set(const char *key, const std::string &value) { m_ca.proplistSets(m_list, key, value.c_str()); }

private:
    const Canberra &m_ca;
    ca_proplist *m_list = nullptr;
};

} // namespace

// What one sound needs to know of its window, taken on the GUI thread.
struct SoundRequest {
    std::string eventId;
    std::string description;
    std::string windowName;
    std::string xid; // empty where the window is not an X11 window
};

// Used on the sound thread only, but for the finish callback, which
// libcanberra calls from its own thread.
class EventSoundPlayer {
public:
    EventSoundPlayer(std::string applicationName, std::string applicationId, WindowSystem system)
        : m_applicationName(std::move(applicationName)), m_applicationId(std::move(applicationId)),
          m_x11(system == WindowSystem::X11), m_wayland(system == WindowSystem::Wayland)
    {
    }
    ~EventSoundPlayer() { close(); }
    EventSoundPlayer(const EventSoundPlayer &) = delete;
    EventSoundPlayer &operator=(const EventSoundPlayer &) = delete;

    // True when the sound is on its way, or when the user does not want it;
    // false when nothing could play it.
    bool play(const SoundRequest &request)
    {
        if (!m_context && !create())
            return false;
        applySettings();
        Properties p(m_ca);
        if (!p)
            return false;
        p.set(CA_PROP_EVENT_ID, request.eventId);
        p.set(CA_PROP_EVENT_DESCRIPTION, request.description);
        p.set(CA_PROP_WINDOW_NAME, request.windowName);
        p.set(CA_PROP_WINDOW_ID, m_applicationId);
        p.set(CA_PROP_WINDOW_ICON_NAME, m_applicationId);
        if (!request.xid.empty()) {
            p.set(CA_PROP_WINDOW_X11_XID, request.xid);
            p.set(CA_PROP_WINDOW_X11_SCREEN, std::to_string(m_screen));
            if (!m_display.empty())
                p.set(CA_PROP_WINDOW_X11_DISPLAY, m_display);
        }
        {
            std::lock_guard lock(m_mutex);
            ++m_playing;
        }
        const int r = m_ca.play(m_context, 0, p.list(), &EventSoundPlayer::finished, this);
        if (r != CA_SUCCESS) {
            std::lock_guard lock(m_mutex);
            --m_playing;
        }
        return r == CA_SUCCESS || r == CA_ERROR_DISABLED;
    }

    // Lets the sounds that play end, for at most `limit`, then lets go of the
    // sound server: a sound cut short at exit would be lost.
    void drainAndClose(std::chrono::milliseconds limit)
    {
        {
            std::unique_lock lock(m_mutex);
            m_finished.wait_for(lock, limit, [this] { return m_playing <= 0; });
        }
        close();
    }

private:
    bool create()
    {
        if (!m_loaded && !(m_loaded = m_ca.load()))
            return false;
        if (m_ca.contextCreate(&m_context) != CA_SUCCESS) {
            m_context = nullptr;
            return false;
        }
        Properties p(m_ca);
        if (p) {
            p.set(CA_PROP_APPLICATION_NAME, m_applicationName);
            p.set(CA_PROP_APPLICATION_ID, m_applicationId);
            p.set(CA_PROP_APPLICATION_ICON_NAME, m_applicationId);
            m_ca.changeProps(m_context, p.list());
        }
        // A connection of its own for the settings: the GUI thread's stays
        // the GUI thread's.
        if (m_x11 && !m_x) {
            m_x.reset(xcb_connect(nullptr, &m_screen));
            if (xcb_connection_has_error(m_x.get()))
                m_x.reset();
            if (const char *display = std::getenv("DISPLAY"))
                m_display = display;
        }
        return true;
    }

    // The user's choice, read again for every sound, so that a change in the
    // desktop's settings counts from the next one: whether event sounds are
    // on, and the sound theme. On X11 as the settings daemon publishes them
    // (XSETTINGS), on Wayland as the settings portal does (GNOME's sound
    // settings). Unset means on, with the default theme, as libcanberra has it.
    void applySettings()
    {
        std::optional<bool> enabled;
        std::optional<std::string> theme;
        if (m_x) {
            const XSettings s = readXSettings(m_x.get(), m_screen);
            if (const auto on = s.integer("Net/EnableEventSounds"))
                enabled = *on != 0;
            theme = s.string("Net/SoundThemeName");
        } else if (m_wayland) {
            enabled = m_portal.boolean("org.gnome.desktop.sound", "event-sounds");
            theme = m_portal.string("org.gnome.desktop.sound", "theme-name");
        }
        if (!theme || theme->empty())
            theme = "freedesktop";
        Properties p(m_ca);
        if (!p)
            return;
        p.set(CA_PROP_CANBERRA_ENABLE, enabled.value_or(true) ? "1" : "0");
        p.set(CA_PROP_CANBERRA_XDG_THEME_NAME, *theme);
        m_ca.changeProps(m_context, p.list());
    }

    void close()
    {
        if (m_context)
            m_ca.contextDestroy(m_context);
        m_context = nullptr;
        m_x.reset();
    }

    static void finished(ca_context *, std::uint32_t, int, void *userdata)
    {
        auto *self = static_cast<EventSoundPlayer *>(userdata);
        std::lock_guard lock(self->m_mutex);
        --self->m_playing;
        self->m_finished.notify_all();
    }

    const std::string m_applicationName;
    const std::string m_applicationId;
    const bool m_x11;
    const bool m_wayland;
    SettingsPortal m_portal;
    Canberra m_ca;
    bool m_loaded = false;
    ca_context *m_context = nullptr;
    XcbConnection m_x;
    int m_screen = 0;
    std::string m_display;
    std::mutex m_mutex;
    std::condition_variable m_finished;
    int m_playing = 0;
};

namespace {

// Takes one of the fallbacks owed, if any is: each sounds once, from the
// event loop or from finish(), whichever comes first.
bool takeOne(std::atomic<int> &owed)
{
    int n = owed.load();
    while (n > 0 && !owed.compare_exchange_weak(n, n - 1)) {
    }
    return n > 0;
}

} // namespace

EventSound::EventSound(void (*fallback)()) : m_fallback(fallback) {}

EventSound::~EventSound()
{
    finish();
}

void EventSound::finish()
{
    if (!m_thread)
        return;
    // Behind the sounds already asked for: the last one plays out, then the
    // thread ends. A sound server that hangs does not keep the program alive.
    QMetaObject::invokeMethod(m_inThread, [player = m_player] {
        player->drainAndClose(std::chrono::seconds(2));
        QThread::currentThread()->quit();
    });
    if (m_thread->wait(QDeadlineTimer(3000))) {
        delete m_inThread;
        m_thread.reset();
    } else {
        (void)m_thread.release(); // still running: the process ends it
    }
    m_inThread = nullptr;
    // At the end of the program the event loop has run its last turn: a
    // save's bell that found no sound server (S, then Esc at once) sounds here.
    bool rang = false;
    while (m_fallback && takeOne(*m_fallbacksOwed)) {
        m_fallback();
        rang = true;
    }
    // The process ends right after this: wait until the X server has rung
    // the bell (a round trip), or the bell may go with the connection.
    xcb_connection_t *c = rang ? qtX11Connection() : nullptr;
    if (c) {
        const XcbReply<xcb_get_input_focus_reply_t> answered(
            xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
}

void EventSound::play(const QWindow *window, const char *eventId, const QString &description)
{
    const bool x11 = windowSystem() == WindowSystem::X11;
    if (!m_thread) {
        m_player = std::make_shared<EventSoundPlayer>(QGuiApplication::applicationDisplayName().toStdString(),
                                                      QGuiApplication::desktopFileName().toStdString(), windowSystem());
        m_thread = std::make_unique<QThread>();
        m_thread->setObjectName(QStringLiteral("event sounds"));
        m_inThread = new QObject;
        m_inThread->moveToThread(m_thread.get());
        m_thread->start();
    }
    SoundRequest request{eventId, description.toStdString(), window ? window->title().toStdString() : std::string(),
                         x11 && window ? std::to_string(window->winId()) : std::string()};
    QMetaObject::invokeMethod(m_inThread, [player = m_player, request = std::move(request), fallback = m_fallback,
                                           owed = m_fallbacksOwed] {
        if (player->play(request) || !fallback)
            return;
        ++*owed;
        QMetaObject::invokeMethod(qApp, [fallback, owed] {
            if (takeOne(*owed))
                fallback();
        }, Qt::QueuedConnection);
    });
}

} // namespace sapienta
