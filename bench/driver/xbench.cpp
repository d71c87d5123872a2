// Times the program and the floor side by side in one X server, from outside:
// neither program is changed or told it is being timed. Everything is read
// from X events that this client subscribes to, so no figure depends on a
// polling period:
//   - start-up: from just before the process is spawned to the MapNotify of its
//     top-level window (the one whose _NET_WM_PID is the child's), and on to
//     the first Damage event on it (its first pixels reach the server);
//   - memory: VmRSS from /proc/PID/status once mapped and settled;
//   - draw: a real key press (XTEST) of N to the last Damage event of the
//     repaint it causes (the new passage's pixels are in the server);
//   - SPIN: a key press of Z to the XkbBellNotify that the server sends when
//     the program's beep reaches it; beside it the CPU time that the
//     program's own threads spent meanwhile (the X server's is not in it);
//   - memory once more after that first sound;
//   - CPU time: the process's own CPU clock (every thread, those that ended
//     too) at the map, and its rusage at the exit.
// The two programs run in turns, several launches each, so drift hits both.
//   sapienta_xbench --program PATH --floor PATH [--rounds 7] [--draws 10]
//                   [--spins 5] [--startups 4] [--settle-ms 500] [--raw FILE]
//                   [--target-ci PCT --max-startups N] [--peer NAME=PATH]...
// Each round has one full launch of each program and `startups` more that
// only start up, all in turns, and one launch of each peer (start-up and
// memory only). With --target-ci, start-up-only pairs go on after the rounds
// until the start-up ratio's 95% bootstrap interval is within +-PCT, or
// until each side has N start-ups. Writes raw samples only: bench/summarise.py
// makes the tables.

#include <xcb/damage.h>
#include <xcb/xcb.h>
// xkb.h names a struct member `explicit`, a keyword in C++.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

extern char **environ;

namespace {

double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

[[noreturn]] void die(const std::string &what)
{
    std::fprintf(stderr, "xbench: %s\n", what.c_str());
    std::exit(1);
}

// The q-quantile by linear interpolation; q = 0.5 is the median.
double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const double pos = q * static_cast<double>(v.size() - 1);
    const auto lo = static_cast<std::size_t>(pos);
    const std::size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (pos - static_cast<double>(lo));
}

double median(const std::vector<double> &v)
{
    return quantile(v, 0.5);
}

// The 95% interval of median(a) / median(b), by a percentile bootstrap that
// resamples each side on its own; as half its width over the ratio, in %.
double ratioHalfWidthPercent(const std::vector<double> &a, const std::vector<double> &b)
{
    if (a.size() < 5 || b.size() < 5)
        return 100.0;
    std::mt19937 gen(12345);
    std::vector<double> ratios, ra(a.size()), rb(b.size());
    std::uniform_int_distribution<std::size_t> pa(0, a.size() - 1), pb(0, b.size() - 1);
    for (int i = 0; i < 1000; ++i) {
        for (double &v : ra)
            v = a[pa(gen)];
        for (double &v : rb)
            v = b[pb(gen)];
        ratios.push_back(median(ra) / median(rb));
    }
    const double r = median(a) / median(b);
    return 100.0 * (quantile(ratios, 0.975) - quantile(ratios, 0.025)) / 2.0 / r;
}

class XSession {
public:
    XSession()
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            die("cannot connect to the X server (is DISPLAY set?)");
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;

        const xcb_query_extension_reply_t *damage = xcb_get_extension_data(m_c, &xcb_damage_id);
        if (!damage || !damage->present)
            die("the X server has no DAMAGE extension");
        m_damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(m_c, xcb_damage_query_version(m_c, 1, 1), nullptr));

        const xcb_query_extension_reply_t *xkb = xcb_get_extension_data(m_c, &xcb_xkb_id);
        if (!xkb || !xkb->present)
            die("the X server has no XKEYBOARD extension");
        m_xkbEvent = xkb->first_event;
        xcb_xkb_use_extension_reply_t *use =
            xcb_xkb_use_extension_reply(m_c, xcb_xkb_use_extension(m_c, 1, 0), nullptr);
        if (!use || !use->supported)
            die("XKEYBOARD 1.0 not supported");
        free(use);
        xcb_xkb_select_events(m_c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0,
                              XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0, 0, nullptr);

        const xcb_query_extension_reply_t *xtest = xcb_get_extension_data(m_c, &xcb_test_id);
        if (!xtest || !xtest->present)
            die("the X server has no XTEST extension");

        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        m_pidAtom = atom("_NET_WM_PID");
        m_netNameAtom = atom("_NET_WM_NAME");
        xcb_flush(m_c);
    }
    ~XSession() { xcb_disconnect(m_c); }

    xcb_connection_t *c() const { return m_c; }

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        free(r);
        return a;
    }

    xcb_keycode_t keycode(xcb_keysym_t sym)
    {
        const xcb_setup_t *setup = xcb_get_setup(m_c);
        const int first = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
            m_c, xcb_get_keyboard_mapping(m_c, static_cast<xcb_keycode_t>(first), static_cast<uint8_t>(count)),
            nullptr);
        if (!map)
            die("no keyboard mapping");
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
        const int per = map->keysyms_per_keycode;
        xcb_keycode_t found = 0;
        for (int k = 0; k < count && !found; ++k)
            if (syms[k * per] == sym)
                found = static_cast<xcb_keycode_t>(first + k);
        free(map);
        if (!found)
            die("no keycode for keysym " + std::to_string(sym));
        return found;
    }

    // Starts watching a new child: its windows are taken from here on.
    void watch(pid_t pid)
    {
        m_pid = pid;
        m_window = 0;
        m_created.clear();
        m_mapTime.reset();
        clearMarks();
    }

    void clearMarks()
    {
        m_damageTimes.clear();
        m_bellTimes.clear();
        m_titleTimes.clear();
    }

    xcb_window_t window() const { return m_window; }

    std::pair<int, int> windowSize()
    {
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, m_window), nullptr);
        const std::pair<int, int> size = g ? std::pair<int, int>(g->width, g->height) : std::pair<int, int>(0, 0);
        free(g);
        return size;
    }
    const std::optional<double> &mapTime() const { return m_mapTime; }
    const std::vector<double> &damageTimes() const { return m_damageTimes; }
    const std::vector<double> &bellTimes() const { return m_bellTimes; }
    const std::vector<double> &titleTimes() const { return m_titleTimes; }

    // Handles events until `done` holds or the deadline (absolute ms) passes.
    template <typename Done> bool pumpUntil(double deadline, Done done)
    {
        for (;;) {
            while (xcb_generic_event_t *ev = xcb_poll_for_event(m_c)) {
                handle(ev, nowMs());
                free(ev);
            }
            if (xcb_connection_has_error(m_c))
                die("lost the X connection");
            if (done())
                return true;
            const double left = deadline - nowMs();
            if (left <= 0)
                return false;
            // Events wake the poll at once; the cap only bounds how late a
            // condition that no X event announces (the child's exit) is seen.
            pollfd p{xcb_get_file_descriptor(m_c), POLLIN, 0};
            poll(&p, 1, std::clamp(static_cast<int>(left), 1, 5));
        }
    }

    void pumpFor(double ms)
    {
        pumpUntil(nowMs() + ms, [] { return false; });
    }

    // Waits until no Damage event has come for `quietMs`; returns the last one's time.
    std::optional<double> lastDamageAfterQuiet(double quietMs, double limitMs)
    {
        const double limit = nowMs() + limitMs;
        std::size_t seen = m_damageTimes.size();
        double since = nowMs();
        while (nowMs() < limit) {
            pumpUntil(std::min(limit, since + quietMs), [&] { return m_damageTimes.size() != seen; });
            if (m_damageTimes.size() == seen)
                break;
            seen = m_damageTimes.size();
            since = nowMs();
        }
        if (m_damageTimes.empty())
            return std::nullopt;
        return m_damageTimes.back();
    }

    void focus()
    {
        xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
        xcb_flush(m_c);
    }

    // A real key press and release through XTEST; returns the time the press left.
    double key(xcb_keycode_t code)
    {
        xcb_test_fake_input(m_c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        const double t = nowMs();
        xcb_flush(m_c);
        xcb_test_fake_input(m_c, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(m_c);
        return t;
    }

private:
    bool ownedByChild(xcb_window_t w)
    {
        xcb_get_property_reply_t *r = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, w, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        bool mine = false;
        if (r && xcb_get_property_value_length(r) == 4)
            mine = *static_cast<uint32_t *>(xcb_get_property_value(r)) == static_cast<uint32_t>(m_pid);
        free(r);
        return mine;
    }

    void handle(xcb_generic_event_t *ev, double t)
    {
        const uint8_t type = ev->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            auto *e = reinterpret_cast<xcb_create_notify_event_t *>(ev);
            if (e->parent != m_root)
                return;
            // Watch each new top-level window from its creation, so the first
            // paint after mapping cannot slip by.
            const xcb_damage_damage_t d = xcb_generate_id(m_c);
            xcb_damage_create(m_c, d, e->window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
            // Its own map too: under a window manager it is mapped inside
            // the manager's frame, where the root does not see it.
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
            xcb_change_window_attributes(m_c, e->window, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(m_c);
            m_created.insert(e->window);
        } else if (type == XCB_MAP_NOTIFY) {
            auto *e = reinterpret_cast<xcb_map_notify_event_t *>(ev);
            if (m_window == 0 && m_created.count(e->window) && ownedByChild(e->window)) {
                m_window = e->window;
                m_mapTime = t;
            }
        } else if (type == m_damageEvent) {
            auto *e = reinterpret_cast<xcb_damage_notify_event_t *>(ev);
            if (m_window != 0 && e->drawable == m_window)
                m_damageTimes.push_back(t);
        } else if (type == XCB_PROPERTY_NOTIFY) {
            auto *e = reinterpret_cast<xcb_property_notify_event_t *>(ev);
            if (m_window != 0 && e->window == m_window
                && (e->atom == XCB_ATOM_WM_NAME || e->atom == m_netNameAtom))
                m_titleTimes.push_back(t);
        } else if (type == m_xkbEvent) {
            auto *e = reinterpret_cast<xcb_xkb_bell_notify_event_t *>(ev);
            if (e->xkbType == XCB_XKB_BELL_NOTIFY)
                m_bellTimes.push_back(t);
        }
    }

    xcb_connection_t *m_c = nullptr;
    xcb_window_t m_root = 0;
    uint8_t m_damageEvent = 0;
    uint8_t m_xkbEvent = 0;
    xcb_atom_t m_pidAtom = 0;
    xcb_atom_t m_netNameAtom = 0;
    pid_t m_pid = 0;
    xcb_window_t m_window = 0;
    std::set<xcb_window_t> m_created;
    std::optional<double> m_mapTime;
    std::vector<double> m_damageTimes;
    std::vector<double> m_bellTimes;
    std::vector<double> m_titleTimes;
};

struct Samples {
    std::vector<double> mapMs;
    int unchangedDraws = 0;
};

long vmRssKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// CPU time that the process has run so far, in ms, from its own CPU clock:
// all its threads, those that have ended too. Steadier than wall time on a
// shared machine, which is why it is shown beside it.
double cpuMs(pid_t pid)
{
    clockid_t clock{};
    timespec ts{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &ts) != 0)
        return -1.0;
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The machine's load: the one-minute average, and the share of all CPUs busy
// since the last reading (from /proc/stat), so a figure can be read against it.
class LoadMeter {
public:
    LoadMeter() { busyPercent(); }
    double busyPercent()
    {
        std::ifstream stat("/proc/stat");
        std::string cpu;
        double v[8] = {};
        stat >> cpu;
        for (double &x : v)
            stat >> x;
        const double idle = v[3] + v[4];
        double total = 0;
        for (double x : v)
            total += x;
        const double dTotal = total - m_total, dIdle = idle - m_idle;
        m_total = total;
        m_idle = idle;
        return dTotal > 0 ? 100.0 * (dTotal - dIdle) / dTotal : 0.0;
    }
    static double loadAverage()
    {
        std::ifstream f("/proc/loadavg");
        double one = 0;
        f >> one;
        return one;
    }

private:
    double m_total = 0, m_idle = 0;
};

struct Options {
    std::string program, floor, workdir = "/tmp", raw;
    int rounds = 7, draws = 10, spins = 5, startups = 4, maxStartups = 0;
    double settleMs = 500, targetCi = 0;
    std::vector<std::pair<std::string, std::string>> peers;
};

enum class Mode { Full, StartupOnly, Peer };

pid_t spawn(const std::string &path, const std::string &workdir)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, workdir.c_str());
    char *argv[] = {const_cast<char *>(path.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        die("cannot start " + path + ": " + std::strerror(rc));
    return pid;
}

struct Keys {
    xcb_keycode_t n, z, esc;
};

// One launch: start-up, then for a full launch memory, draws and SPIN series;
// Esc ends it. A program that does not behave (no window, no paint, no bell,
// Esc ignored, a failing exit) stops the run: that is a fault, not a figure.
void launch(XSession &x, const Options &o, const std::string &path, const char *name, int round, Mode mode,
            Samples &s, std::FILE *raw, const Keys &keys)
{
    const bool full = mode == Mode::Full;
    x.clearMarks();
    const double t0 = nowMs();
    const pid_t pid = spawn(path, o.workdir);
    x.watch(pid);
    int status = 0;
    // Peeks at the exit without reaping it, so that wait4 below gets its rusage.
    auto alive = [&] {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    };

    if (!x.pumpUntil(t0 + 30000, [&] { return x.mapTime().has_value() || !alive(); }) || !x.mapTime())
        die(std::string(name) + ": no window mapped");
    const double mapMs = *x.mapTime() - t0;
    const double cpu = cpuMs(pid);
    const auto [width, height] = x.windowSize();
    if (!x.pumpUntil(t0 + 30000, [&] { return !x.damageTimes().empty(); }))
        die(std::string(name) + ": window never painted");
    const double firstPaintMs = x.damageTimes().front() - t0;
    s.mapMs.push_back(mapMs);
    std::fprintf(raw,
                 "%s\t%d\tstartup\tmap_ms\t%.3f\tfirst_paint_ms\t%.3f\tcpu_to_map_ms\t%.3f\twidth\t%d\theight\t%d\n",
                 name, round, mapMs, firstPaintMs, cpu, width, height);

    if (mode != Mode::StartupOnly) {
        x.pumpFor(o.settleMs);
        const long rss = vmRssKiB(pid);
        std::fprintf(raw, "%s\t%d\tmemory\trss_kib\t%ld\n", name, round, rss);
    }

    x.focus();
    x.pumpFor(full ? 150 : 30);

    for (int d = 0; full && d < o.draws; ++d) {
        x.clearMarks();
        const double tk = x.key(keys.n);
        if (!x.pumpUntil(tk + 2000, [&] { return !x.damageTimes().empty(); })) {
            // The same passage drawn again (1 in 568, or rows 52 and 568, which
            // read alike) leaves nothing to repaint: no sample, but counted.
            ++s.unchangedDraws;
            std::fprintf(raw, "%s\t%d\tdraw\tno_repaint\t1\ttitles\t%zu\n", name, round, x.titleTimes().size());
            if (s.unchangedDraws > 3)
                die(std::string(name) + ": N did not repaint, " + std::to_string(s.unchangedDraws) + " times");
            continue;
        }
        const double first = x.damageTimes().front() - tk;
        const std::optional<double> last = x.lastDamageAfterQuiet(40, 5000);
        const double title = x.titleTimes().empty() ? -1.0 : x.titleTimes().front() - tk;
        std::fprintf(raw, "%s\t%d\tdraw\tkey_to_last_damage_ms\t%.3f\tkey_to_first_damage_ms\t%.3f\tkey_to_title_ms\t%.3f\n",
                     name, round, *last - tk, first, title);
        x.pumpFor(20);
    }

    for (int z = 0; full && z < o.spins; ++z) {
        x.clearMarks();
        const double cpuBefore = cpuMs(pid);
        const double tk = x.key(keys.z);
        if (!x.pumpUntil(tk + 10000, [&] { return !x.bellTimes().empty(); })) {
            // A Z that acts only once, or never, is a fault to see, not a
            // figure: counted, and the launch goes on without more series.
            std::fprintf(raw, "%s\t%d\tspin_without_bell\tcount\t1\tdamage_events\t%zu\n", name, round,
                         x.damageTimes().size());
            break; // the rest of this launch's series would wait the same
        }
        const double bell = x.bellTimes().front() - tk;
        const double spinCpu = cpuMs(pid) - cpuBefore;
        const std::optional<double> last = x.lastDamageAfterQuiet(100, 10000);
        const double paint = last ? *last - tk : -1.0;
        std::fprintf(raw,
                     "%s\t%d\tspin\tkey_to_bell_ms\t%.3f\tkey_to_last_damage_ms\t%.3f\tcpu_to_bell_ms\t%.3f\t"
                     "damage_events\t%zu\ttitles\t%zu\n",
                     name, round, bell, paint, spinCpu, x.damageTimes().size(), x.titleTimes().size());
        if (z == 0) {
            // What the first sound loaded (the sound library, its driver,
            // a thread) stays: memory once more, settled as before.
            x.pumpFor(o.settleMs);
            std::fprintf(raw, "%s\t%d\tmemory_after_sound\trss_kib\t%ld\n", name, round, vmRssKiB(pid));
        }
        x.pumpFor(50);
    }

    x.key(keys.esc);
    const double quitDeadline = nowMs() + 5000;
    // The exit is reaped here, with its rusage: all the CPU time of the launch.
    rusage usage{};
    pid_t ended = 0;
    x.pumpUntil(quitDeadline, [&] { return (ended = wait4(pid, &status, WNOHANG, &usage)) != 0; });
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        die(std::string(name) + ": Esc did not end it");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        die(std::string(name) + ": ended with status " + std::to_string(status));
    auto ms = [](const timeval &t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    std::fprintf(raw, "%s\t%d\t%s\tcpu_total_ms\t%.3f\tmax_rss_kib\t%ld\n", name, round,
                 full ? "exit_full" : "exit_startup", ms(usage.ru_utime) + ms(usage.ru_stime), usage.ru_maxrss);
    std::fflush(raw);
    x.pumpFor(full ? 200 : 100);
}

} // namespace

int main(int argc, char *argv[])
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc)
                die("missing value after " + a);
            return argv[++i];
        };
        if (a == "--program")
            o.program = next();
        else if (a == "--floor")
            o.floor = next();
        else if (a == "--rounds")
            o.rounds = std::atoi(next().c_str());
        else if (a == "--draws")
            o.draws = std::atoi(next().c_str());
        else if (a == "--spins")
            o.spins = std::atoi(next().c_str());
        else if (a == "--startups")
            o.startups = std::atoi(next().c_str());
        else if (a == "--settle-ms")
            o.settleMs = std::atof(next().c_str());
        else if (a == "--workdir")
            o.workdir = next();
        else if (a == "--raw")
            o.raw = next();
        else if (a == "--target-ci")
            o.targetCi = std::atof(next().c_str());
        else if (a == "--max-startups")
            o.maxStartups = std::atoi(next().c_str());
        else if (a == "--peer") {
            const std::string v = next();
            const std::size_t eq = v.find('=');
            if (eq == std::string::npos || eq == 0)
                die("--peer wants NAME=PATH");
            o.peers.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        }
        else
            die("unknown argument " + a);
    }
    if (o.program.empty() || o.floor.empty() || o.rounds < 1 || o.draws < 1 || o.spins < 1)
        die("usage: sapienta_xbench --program PATH --floor PATH [--rounds N] [--draws N] [--spins N]");

    // The children start in the work folder: resolve their paths first.
    std::vector<std::string *> paths{&o.program, &o.floor};
    for (auto &peer : o.peers)
        paths.push_back(&peer.second);
    for (std::string *path : paths) {
        char *full = realpath(path->c_str(), nullptr);
        if (!full)
            die("no such program: " + *path);
        *path = full;
        free(full);
    }

    // Both run on the xcb platform of this display, whatever the caller's shell says.
    setenv("QT_QPA_PLATFORM", "xcb", 1);

    XSession x;
    const Keys keys{x.keycode(0x006e), x.keycode(0x007a), x.keycode(0xff1b)}; // n, z, Escape

    std::FILE *raw = o.raw.empty() ? stderr : std::fopen(o.raw.c_str(), "w");
    if (!raw)
        die("cannot write " + o.raw);

    Samples program, floor, peer;
    LoadMeter load;
    auto recordLoad = [&](int r) {
        std::fprintf(raw, "machine\t%d\tload\tloadavg1\t%.2f\tbusy_pct\t%.1f\n", r, LoadMeter::loadAverage(),
                     load.busyPercent());
    };
    auto pair = [&](int r, bool programFirst, Mode mode) {
        for (int which = 0; which < 2; ++which) {
            if ((which == 0) == programFirst)
                launch(x, o, o.program, "program", r, mode, program, raw, keys);
            else
                launch(x, o, o.floor, "floor", r, mode, floor, raw, keys);
        }
    };
    for (int r = 1; r <= o.rounds; ++r) {
        // Alternate who goes first, so neither always runs on a warmer machine.
        // A full launch of each, then quick start-up-only launches in turns,
        // then each peer once, its place in the turn moving round by round.
        for (int k = 0; k <= o.startups; ++k)
            pair(r, (r + k) % 2 == 1, k == 0 ? Mode::Full : Mode::StartupOnly);
        for (std::size_t i = 0; i < o.peers.size(); ++i) {
            const auto &p = o.peers[(i + static_cast<std::size_t>(r)) % o.peers.size()];
            launch(x, o, p.second, p.first.c_str(), r, Mode::Peer, peer, raw, keys);
        }
        recordLoad(r);
        std::fprintf(stderr, "xbench: round %d of %d done\n", r, o.rounds);
    }
    // More start-ups, in pairs, until the start-up ratio is known to +-target.
    int extra = 0;
    while (o.targetCi > 0 && static_cast<int>(program.mapMs.size()) < o.maxStartups) {
        for (int k = 0; k < 20 && static_cast<int>(program.mapMs.size()) < o.maxStartups; ++k, ++extra)
            pair(o.rounds + 1 + extra / 20, extra % 2 == 0, Mode::StartupOnly);
        recordLoad(o.rounds + extra / 20);
        const double half = ratioHalfWidthPercent(program.mapMs, floor.mapMs);
        std::fprintf(stderr, "xbench: %zu start-ups a side, start-up interval +-%.1f%%\n", program.mapMs.size(),
                     half);
        if (half <= o.targetCi)
            break;
    }
    std::fprintf(raw, "machine\t0\tdraws_unchanged\tprogram\t%d\tfloor\t%d\n", program.unchangedDraws,
                 floor.unchangedDraws);
    if (raw != stderr)
        std::fclose(raw);
    return 0;
}
