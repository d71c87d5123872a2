#include "qt/eventsound.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QWidget>

#include <canberra.h>
#include <dlfcn.h>
#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace sapienta {

namespace {

// The two desktop settings that event sounds follow, as the desktop's settings
// daemon publishes them to X clients (XSETTINGS; GNOME, Xfce, MATE and
// xsettingsd do): whether event sounds are on, and the sound theme's name.
struct SoundSettings {
    std::optional<bool> enabled;
    std::optional<std::string> themeName;
};

xcb_atom_t internAtom(xcb_connection_t *c, const std::string &name)
{
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return atom;
}

// Reads the settings from the property _XSETTINGS_SETTINGS of the window that
// owns the selection _XSETTINGS_S<screen>. No owner, or a property that does
// not parse to the end, gives what was read before it.
SoundSettings readSoundSettings(xcb_connection_t *c, int screen)
{
    SoundSettings settings;
    const xcb_atom_t selection = internAtom(c, "_XSETTINGS_S" + std::to_string(screen));
    const xcb_atom_t property = internAtom(c, "_XSETTINGS_SETTINGS");
    if (selection == XCB_ATOM_NONE || property == XCB_ATOM_NONE)
        return settings;
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const xcb_window_t window = owner ? owner->owner : xcb_window_t{XCB_NONE};
    std::free(owner);
    if (window == XCB_NONE)
        return settings;
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, property, 0, 0x10000), nullptr);
    if (!reply)
        return settings;
    const auto *data = static_cast<const unsigned char *>(xcb_get_property_value(reply));
    const auto size = static_cast<std::size_t>(xcb_get_property_value_length(reply));

    // Byte order, 3 unused, serial, count; then each setting: type, unused,
    // name length (16 bits), the name padded to 4, its serial, its value.
    const bool bigEndian = size > 0 && data[0] == 'B';
    std::size_t at = 0;
    bool ok = true;
    auto need = [&](std::size_t n) { return ok = ok && n <= size - at; };
    auto skip = [&](std::size_t n) {
        if (need(n))
            at += n;
    };
    auto card = [&](std::size_t bytes) -> std::uint32_t {
        if (!need(bytes))
            return 0;
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            v = (v << 8) | data[at + (bigEndian ? i : bytes - 1 - i)];
        at += bytes;
        return v;
    };
    auto padded = [](std::size_t n) { return (n + 3) & ~std::size_t{3}; };
    skip(8);
    const std::uint32_t count = card(4);
    for (std::uint32_t i = 0; ok && i < count; ++i) {
        const std::uint32_t type = card(1);
        skip(1);
        const std::size_t nameLength = card(2);
        if (!need(padded(nameLength)))
            break;
        const std::string_view name(reinterpret_cast<const char *>(data + at), nameLength);
        skip(padded(nameLength));
        skip(4);
        if (type == 0) { // integer
            const std::uint32_t value = card(4);
            if (ok && name == "Net/EnableEventSounds")
                settings.enabled = value != 0;
        } else if (type == 1) { // string
            const std::size_t length = card(4);
            if (!need(padded(length)))
                break;
            if (name == "Net/SoundThemeName")
                settings.themeName.emplace(reinterpret_cast<const char *>(data + at), length);
            skip(padded(length));
        } else if (type == 2) { // colour: four 16-bit values
            skip(8);
        } else {
            break;
        }
    }
    std::free(reply);
    return settings;
}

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
        void *library = dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return false;
        auto symbol = [library](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            return function != nullptr;
        };
        if (symbol(contextCreate, "ca_context_create") && symbol(contextDestroy, "ca_context_destroy")
            && symbol(changeProps, "ca_context_change_props_full") && symbol(play, "ca_context_play_full")
            && symbol(proplistCreate, "ca_proplist_create") && symbol(proplistDestroy, "ca_proplist_destroy")
            && symbol(proplistSets, "ca_proplist_sets"))
            return true;
        dlclose(library);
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
    EventSoundPlayer(std::string applicationName, std::string applicationId, bool x11)
        : m_applicationName(std::move(applicationName)), m_applicationId(std::move(applicationId)), m_x11(x11)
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
            m_x = xcb_connect(nullptr, &m_screen);
            if (xcb_connection_has_error(m_x)) {
                xcb_disconnect(m_x);
                m_x = nullptr;
            }
            if (const char *display = std::getenv("DISPLAY"))
                m_display = display;
        }
        return true;
    }

    // The user's choice, read again for every sound, so that a change in the
    // desktop's settings counts from the next one. Unset means on, with the
    // default theme, as libcanberra has it.
    void applySettings()
    {
        const SoundSettings s = m_x ? readSoundSettings(m_x, m_screen) : SoundSettings{};
        Properties p(m_ca);
        if (!p)
            return;
        p.set(CA_PROP_CANBERRA_ENABLE, s.enabled.value_or(true) ? "1" : "0");
        p.set(CA_PROP_CANBERRA_XDG_THEME_NAME, s.themeName.value_or("freedesktop"));
        m_ca.changeProps(m_context, p.list());
    }

    void close()
    {
        if (m_context)
            m_ca.contextDestroy(m_context);
        m_context = nullptr;
        if (m_x)
            xcb_disconnect(m_x);
        m_x = nullptr;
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
    Canberra m_ca;
    bool m_loaded = false;
    ca_context *m_context = nullptr;
    xcb_connection_t *m_x = nullptr;
    int m_screen = 0;
    std::string m_display;
    std::mutex m_mutex;
    std::condition_variable m_finished;
    int m_playing = 0;
};

EventSound::EventSound() = default;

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
}

void EventSound::play(const QWidget &window, const char *eventId, const QString &description)
{
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    if (!m_thread) {
        m_player = std::make_shared<EventSoundPlayer>(QGuiApplication::applicationDisplayName().toStdString(),
                                                      QGuiApplication::desktopFileName().toStdString(), x11);
        m_thread = std::make_unique<QThread>();
        m_thread->setObjectName(QStringLiteral("event sounds"));
        m_inThread = new QObject;
        m_inThread->moveToThread(m_thread.get());
        m_thread->start();
    }
    SoundRequest request{eventId, description.toStdString(), window.windowTitle().toStdString(),
                         x11 ? std::to_string(window.winId()) : std::string()};
    QMetaObject::invokeMethod(m_inThread, [player = m_player, request = std::move(request)] {
        if (!player->play(request))
            QMetaObject::invokeMethod(qApp, [] { QApplication::beep(); }, Qt::QueuedConnection);
    });
}

} // namespace sapienta
