// A seeded random walk over the window logic: keys (the table's and any other
// 16-bit code), clicks on the label and menu commands, against the fake window,
// the real generator and an in-memory writer. After every step the state must
// be one the program can be in, and the step must have had the effect its
// command has and no other.
//
//   SAPIENTA_FUZZ_STEPS  number of steps (CI runs a short walk)
//   SAPIENTA_FUZZ_SEED   seed of the walk and of the generator
#include "app/keycodes.h"
#include "core/random.h"
#include "support/fixture.h"
#include "support/textmodecolors.h"

#include <QTest>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>

using namespace sapienta;
using namespace sapienta::test;

namespace {

constexpr long kDefaultSteps = 20000;
// Small enough for a positive 32-bit long, so the trip through envNumber does not change it.
constexpr std::uint64_t kDefaultSeed = 0x5A91E47A;

// Spelled out instead of taken from kTitlePrefix, so a change to the program's constant shows up
// as a wrong title.
const std::u16string kPrefix = u"Solomon's Wis\u00D0om  Quo\u2020e   #";
// The window's title until the first draw: 39 spaces and the design caption.
const std::u16string kCaption = std::u16string(39, u' ') + u"God's Wis\u00D0om through Solomon";
constexpr int kSpinDraws = 153;

// Base 0 accepts decimal, 0x hexadecimal and leading-zero octal, so "0x10" is 16 and "010" is 8.
// An unset or empty variable, trailing characters as in "100k", zero and negative numbers give the
// fallback, so a seed of 0 cannot be asked for.
long envNumber(const char *name, long fallback)
{
    const char *v = std::getenv(name);
    if (!v || !*v)
        return fallback;
    char *end = nullptr;
    const long n = std::strtol(v, &end, 0);
    return (end && *end == '\0' && n > 0) ? n : fallback;
}

// Widens byte by byte, which is right for ASCII only. It is used on the decimal digits of an
// index.
std::u16string ascii(const std::string &s)
{
    return std::u16string(s.begin(), s.end());
}

// What a step asked for, so the check knows which effect to expect.
enum class Kind { Nothing, Draw, Previous, Quit, Recolor, Save, Spin, About, Color, BlackWhite, WhiteBlack, Copy };

// The expected key table, written as plain numbers apart from the program's own. A code not listed
// becomes Nothing, which checkStep turns into the demand that nothing changes. Lower-case codes
// such as 99 fall there too.
Kind kindOfKey(std::int16_t code)
{
    switch (code) {
    case 8: return Kind::Previous;
    case 9: case 13: case 32: case 66: case 78: case 86: return Kind::Draw;
    case 27: return Kind::Quit;
    case 67: return Kind::Recolor;
    case 83: return Kind::Save;
    case 90: return Kind::Spin;
    default: return Kind::Nothing;
    }
}

// There is no default case, so a compiler can warn when a Command is added without an entry here.
// Until it has one, the walk expects that command to do nothing.
Kind kindOfMenu(Command item)
{
    switch (item) {
    case Command::About: return Kind::About;
    case Command::Previous: return Kind::Previous;
    case Command::Save: return Kind::Save;
    case Command::Color: return Kind::Color;
    case Command::BlackOnWhite: return Kind::BlackWhite;
    case Command::WhiteOnBlack: return Kind::WhiteBlack;
    case Command::Spin: return Kind::Spin;
    case Command::CopyPassage: return Kind::Copy;
    }
    return Kind::Nothing;
}

// The bytes a save of this label text appends: CR LF, the text, CR LF CR LF,
// one byte a character. Every label text is ASCII and U+00A0, the same byte in
// Latin-1 and Windows-1252; anything else would show as a mismatch.
std::string savedBytesOf(const std::u16string &label)
{
    std::string bytes = "\r\n";
    for (const char16_t c : label)
        bytes += c < 0x80 || c == 0xA0 ? static_cast<char>(c) : '\x01';
    return bytes + "\r\n\r\n";
}

// Holds one running window at a time and feeds it random events. step() takes a snapshot, fires an
// event, lets checkStep compare before and after, then lets checkInvariants judge the state by
// itself. Esc leads through afterQuit to a new window, so one walk covers many runs of the
// program. Faults travel as strings, and an empty string means all is well.
class Walk {
public:
    explicit Walk(std::uint64_t seed) : m_steps(seed), m_seed(seed)
    {
        // The label and both recorded texts may be blank: before the first draw, and the previous
        // one until the second.
        m_valid.insert(std::u16string());
        m_valid.insert(shownText(kOpeningPassage));
        for (const Passage &row : allPassages())
            m_valid.insert(shownText(row));
        // Comes last because it starts a whole window. An exception in that start is kept in
        // m_error and reported by the first step.
        restart();
    }

    long restarts = 0;
    // Includes the 153 draws of each SPIN.
    long draws = 0;
    long spins = 0;

    // One random event, then the checks. Returns an empty string or what went wrong.
    std::string step()
    {
        const Snapshot before = snap();
        std::int16_t code = 0;
        std::int16_t codeCopy = 0;
        Kind kind = Kind::Nothing;
        std::string what;
        // Out of 1000: 560 table keys, 100 codes from the full 16 bits, 100 codes from 0 to 255,
        // 100 clicks on the label and 140 menu commands.
        const unsigned pick = pickIn(1000);
        if (pick < 560) {
            code = tableKey();
            codeCopy = code;
            kind = kindOfKey(code);
            what = "keyPressed(" + std::to_string(code) + ")";
            guarded([&] { m_form->keyPressed(code); }, what);
        } else if (pick < 760) {
            // Any 16-bit code at all, and the low ones more often.
            code = pick < 660 ? static_cast<std::int16_t>(m_steps())
                              : static_cast<std::int16_t>(pickIn(256));
            codeCopy = code;
            kind = kindOfKey(code);
            what = "keyPressed(" + std::to_string(code) + ")";
            guarded([&] { m_form->keyPressed(code); }, what);
        } else if (pick < 860) {
            kind = Kind::Draw;
            what = "passageClicked";
            guarded([&] { m_form->passageClicked(); }, what);
        } else {
            const Command item = menuItem();
            kind = kindOfMenu(item);
            what = "Click(" + std::to_string(static_cast<int>(item)) + ")";
            guarded([&] { m_form->run(item); }, what);
        }
        // Looked at before the state checks, since an exception may have left the state half
        // changed and a later fault would hide the cause.
        if (!m_error.empty())
            return m_error;
        // Catches a handler that writes to its argument. For clicks and menu commands both values
        // are still 0.
        if (code != codeCopy)
            return what + ": the handler changed the key code";
        if (kind == Kind::Draw)
            ++draws;
        if (kind == Kind::Spin) {
            ++spins;
            draws += kSpinDraws;
        }

        // Must run before checkInvariants: it sets m_afterRecolor, which decides which color rule
        // applies to the state this step left.
        std::string fault = checkStep(kind, before);
        if (fault.empty())
            fault = checkInvariants();
        if (!fault.empty())
            return what + ": " + fault;

        if (kind == Kind::Quit)
            return afterQuit();
        // checkStep reads the call list as the work of one step, so it has to be empty before the
        // next one.
        m_window->calls.clear();
        m_writer->entries.clear();
        return {};
    }

private:
    // n must not be 0. The bias of the remainder is negligible with 64-bit values and an n this
    // small.
    unsigned pickIn(unsigned n) { return static_cast<unsigned>(m_steps() % n); }

    std::int16_t tableKey()
    {
        // SPIN costs 153 draws and Esc ends the walk's window: both come rarely.
        const unsigned p = pickIn(1000);
        if (p < 3)
            return vk::letter('Z');
        if (p < 5)
            return vk::Escape;
        // Z and Esc are missing because they were dealt with above. Six of these nine keys draw,
        // so about two in three table keys add to the history that Previous, Save and C then work
        // on.
        static constexpr std::int16_t keys[] = {8, 9, 13, 32, 66, 67, 78, 83, 86};
        return keys[pickIn(std::size(keys))];
    }

    Command menuItem()
    {
        // SPIN is 15 in 1000 here. With the Z key from both key branches it comes to about 4 steps
        // in 1000, or some 80 SPINs and 12,000 of their draws in a default walk.
        const unsigned p = pickIn(1000);
        if (p < 15)
            return Command::Spin;
        static constexpr Command items[] = {Command::About,        Command::Previous,     Command::Save,
                                             Command::Color,        Command::BlackOnWhite, Command::WhiteOnBlack,
                                             Command::CopyPassage};
        return items[pickIn(std::size(items))];
    }

    // Turns an exception into a fault text, so the report can still name the seed and the step. A
    // later exception replaces an earlier one.
    template<class F>
    void guarded(F &&f, const std::string &what)
    {
        try {
            f();
        } catch (const std::exception &e) {
            m_error = what + " raised: " + e.what();
        } catch (...) {
            m_error = what + " raised a non-standard exception";
        }
    }

    void restart()
    {
        // The controller works on the window, generator and writer it was given, so it has to go
        // before they are replaced.
        m_form.reset();
        m_window = std::make_unique<FakeView>();
        m_writer = std::make_unique<FakeWriter>();
        // Each window gets its own sequence; a fixed seed would replay the first.
        m_random = std::make_unique<Pcg32Random>(m_seed + 0x9E3779B97F4A7C15ull * static_cast<std::uint64_t>(restarts + 1));
        // The Qt side sets the design caption when it creates the window.
        m_window->titleText = kCaption;
        m_form = std::make_unique<WindowController>(*m_window, *m_random, *m_writer);
        guarded([&] { m_form->start(); }, "Load");
        m_afterRecolor = false;
        // Drops what start() logged, or the first step would be blamed for it.
        m_window->calls.clear();
    }

    // After Esc: the window is gone; events still queued must do nothing. Then
    // a new window, as the next run of the program.
    std::string afterQuit()
    {
        // Each window gets one Esc before this point, so exactly one quit is expected.
        if (!m_form->ended() || m_window->quits != 1)
            return "Esc did not end the program";
        const Snapshot ended = snap();
        // Clears the calls of the quit itself, so whatever is logged from here on comes from an
        // event after the end.
        m_window->calls.clear();
        // Fires 24 events: a key, a click and a menu command in each of 8 turns. Esc and SPIN can
        // be among them, so a second quit or a late draw would show too.
        for (int i = 0; i < 8; ++i) {
            std::int16_t code = tableKey();
            guarded([&] { m_form->keyPressed(code); }, "a key after the end");
            guarded([&] { m_form->passageClicked(); }, "a click after the end");
            guarded([&] { m_form->run(menuItem()); }, "Click after the end");
        }
        if (!m_error.empty())
            return m_error;
        const Snapshot later = snap();
        // No allowed changes are passed, so any difference between the snapshots counts.
        const QStringList changed = unexpectedChanges(ended, later);
        if (!m_window->calls.isEmpty() || !changed.isEmpty())
            return "events after the end still acted: " + m_window->calls.join(',').toStdString() + " "
                + changed.join("; ").toStdString();
        // Raised before restart(), which works the count into the new generator's seed. The other
        // way round, the second window would replay the first.
        ++restarts;
        restart();
        if (!m_error.empty())
            return m_error;
        return checkInvariants();
    }

    Snapshot snap() const { return snapshotOf(*m_window, *m_form, *m_writer); }

    // Entry 0, black, is left out, because a drawn color is never black.
    bool isPaletteColor(Rgb c) const
    {
        for (int i = 1; i <= 15; ++i)
            if (kTextModeColors[i] == c)
                return true;
        return false;
    }

    // The state any sequence of events may leave.
    std::string checkInvariants()
    {
        const WindowState &s = m_form->state();
        const FakeView &w = *m_window;

        const bool color = s.displayMode == DisplayMode::Color;
        const bool bw = s.displayMode == DisplayMode::BlackOnWhite;
        const bool wb = s.displayMode == DisplayMode::WhiteOnBlack;

        if (s.passageIndex < 0 || s.passageIndex > 568)
            return "passageIndex " + std::to_string(s.passageIndex);
        // The loop counters are seen only between events: 0 if the loop has not run in this
        // window, else one past its end, 1001 after 1000 rounds and 154 below after 153 draws.
        if (s.drawRound != 0 && s.drawRound != 1001)
            return "drawRound " + std::to_string(s.drawRound);
        if (s.spinRound != 0 && s.spinRound != 154)
            return "spinRound " + std::to_string(s.spinRound);
        if ((s.passageIndex == 0) != (s.drawRound == 0))
            return "passageIndex and drawRound disagree on whether a draw happened";
        // Index 0 is allowed only while Color mode is off, when no color need have been drawn yet.
        if (s.colorIndex < 0 || s.colorIndex > 15 || (color && s.colorIndex == 0))
            return "colorIndex " + std::to_string(s.colorIndex);

        if (s.passageIndex == 0) {
            if (w.titleText != kCaption)
                return "title changed before the first draw";
        } else if (w.titleText != kPrefix + ascii(std::to_string(s.passageIndex))) {
            return "title does not show the drawn index " + std::to_string(s.passageIndex);
        }

        // Checks membership only, not which passage it is: after Previous the label rightly
        // differs from the index in the title.
        if (!m_valid.count(w.text))
            return "label shows a text that is no passage";
        if (!m_valid.count(s.currentText) || !m_valid.count(s.previousText))
            return "a recorded caption is no passage";
        if (w.fontSize != 24.0f && w.fontSize != 36.0f)
            return "font size " + std::to_string(w.fontSize);

        if (wb && !(w.textColor == kWhite && w.backColor == kBlack))
            return "WhiteBlack mode is not white on black";
        if (bw && !(w.textColor == kBlack && w.backColor == kWhite))
            return "BlackWhite mode is not black on white";
        if (color) {
            // C puts the drawn color behind the text, while a draw or a choice of Color mode puts
            // it on the text over black. The state alone does not tell which came last, so
            // m_afterRecolor remembers it.
            const Rgb drawn = kTextModeColors[s.colorIndex];
            if (m_afterRecolor) {
                if (!(w.backColor == drawn && isPaletteColor(w.textColor)))
                    return "after C the colors are not two palette entries 1..15";
            } else if (!(w.textColor == drawn && w.backColor == kBlack)) {
                return "Color mode is not the colorIndex's color on black";
            }
        }
        return {};
    }

    // The effect the step's command has, and nothing beyond it.
    std::string checkStep(Kind kind, const Snapshot &b)
    {
        const Snapshot a = snap();
        const WindowState &s = a.state;
        const QStringList &calls = m_window->calls;
        // Taken from before the step, because C acts according to the mode it finds.
        const bool colorMode = b.state.displayMode == DisplayMode::Color;
        // What else the command changed beyond what it may.
        auto beyond = [&](const QStringList &allowed) { return unexpectedChanges(b, a, allowed).join("; ").toStdString(); };
        // What a draw may change. The colors are in it because a draw in Color mode may pick a new
        // one.
        static const QStringList drawMay = {"title", "text", "fontSize", "textColor", "backColor", "colorIndex",
                                            "passageIndex", "drawRound", "currentText", "previousText"};
        std::string more;

        switch (kind) {
        case Kind::Nothing:
            more = beyond({});
            // The call list is checked as well as the snapshots, since setting a value to what it
            // already was leaves no difference to find.
            if (!calls.isEmpty() || !more.empty())
                return "a key outside the table acted: " + calls.join(',').toStdString() + " " + more;
            return {};
        case Kind::Draw:
        case Kind::Spin: {
            // The real generator's choice is not known beforehand, so the index is read from the
            // state and the label, size and record are held against it.
            const Passage &entry = lookupPassage(s.passageIndex);
            if (a.text != shownText(entry))
                return "label is not the drawn entry " + std::to_string(s.passageIndex);
            if (a.fontSize != static_cast<float>(entry.fontSize))
                return "font is not the drawn entry's";
            if (s.currentText != a.text)
                return "the draw did not record the text it shows";
            // Not asked of SPIN: its previous text comes from its last draw but one, which neither
            // snapshot shows.
            if (kind == Kind::Draw && s.previousText != b.state.currentText)
                return "the draw did not move the last text to previous";
            if (kind == Kind::Spin
                && (a.beeps != b.beeps + 1 || a.refreshes != b.refreshes + kSpinDraws
                    || calls.count(QStringLiteral("setTitle")) != kSpinDraws))
                return "SPIN is not 153 refreshed draws and a beep";
            more = kind == Kind::Draw ? beyond(drawMay) : beyond(drawMay + QStringList{"spinRound", "beeps", "refreshes"});
            // A draw ends the colors set by C.
            m_afterRecolor = false;
            break;
        }
        case Kind::Previous:
            // The text is compared with the history from before the step. That history is not in
            // the list of allowed changes below, so Previous must leave it alone.
            if (a.text != b.state.previousText || a.fontSize != 24.0f)
                return "Previous does not show the previous text at 24 points";
            more = beyond({"text", "fontSize"});
            break;
        case Kind::Save:
            // The count is tested first, so back() is reached only when a save was counted.
            if (a.saved != b.saved + 1 || m_writer->entries.back() != savedBytesOf(b.text))
                return "Save did not append the label's text";
            if (a.beeps != b.beeps + 1)
                return "Save did not beep";
            more = beyond({"saved", "beeps"});
            break;
        case Kind::Copy: {
            // The label with LF breaks, said; a blank label copies nothing.
            QString label = QString::fromStdU16String(b.text);
            // trimmed() also strips U+00A0, so a label of nothing but such spaces counts as blank.
            const bool blank = label.trimmed().isEmpty();
            const QStringList want = blank ? QStringList() : QStringList({"copyToClipboard", "announce"});
            if (calls != want)
                return "Copy Passage made the calls " + calls.join(',').toStdString();
            if (!blank && m_window->copied.last() != label.replace(QStringLiteral("\r\n"), QStringLiteral("\n")))
                return "Copy Passage did not copy the label with LF breaks";
            more = beyond({});
            break;
        }
        case Kind::About:
            if (a.messageBoxes != b.messageBoxes + 1)
                return "About showed no message box";
            more = beyond({"messageBoxes"});
            break;
        case Kind::Recolor:
            // Outside Color mode C must do nothing, so this returns without touching
            // m_afterRecolor.
            if (!colorMode) {
                more = beyond({});
                if (!calls.isEmpty() || !more.empty())
                    return "C acted outside Color mode: " + more;
                return {};
            }
            more = beyond({"textColor", "backColor", "colorIndex"});
            m_afterRecolor = true;
            break;
        case Kind::Color:
        case Kind::BlackWhite:
        case Kind::WhiteBlack: {
            const DisplayMode chosen = kind == Kind::Color        ? DisplayMode::Color
                                       : kind == Kind::BlackWhite ? DisplayMode::BlackOnWhite
                                                                  : DisplayMode::WhiteOnBlack;
            if (s.displayMode != chosen)
                return "the chosen mode is not on";
            more = beyond({"displayMode", "colorIndex", "textColor", "backColor"});
            // Choosing a mode sets its colors afresh. Picking Color again after C therefore goes
            // back to a color on black.
            m_afterRecolor = false;
            break;
        }
        case Kind::Quit:
            // Only the quit may show here. afterQuit then checks that the program has really
            // ended.
            more = beyond({"quits"});
            break;
        }
        if (!more.empty())
            return "it changed more than it may: " + more;
        return {};
    }

    // Separate from the generator the program draws from, so a change in how many numbers a draw
    // uses does not shift which random values pick the events.
    std::mt19937_64 m_steps;
    std::uint64_t m_seed;
    std::unordered_set<std::u16string> m_valid;
    std::unique_ptr<FakeView> m_window;
    std::unique_ptr<FakeWriter> m_writer;
    std::unique_ptr<Pcg32Random> m_random;
    // Declared after the three objects it works on, so it is destroyed before them.
    std::unique_ptr<WindowController> m_form;
    bool m_afterRecolor = false;
    // Set by guarded() and never cleared, since the first error ends the walk.
    std::string m_error;
};

} // namespace

class TestFuzzLogic : public QObject {
    Q_OBJECT
private slots:
    void randomWalkKeepsEveryInvariant();
};

void TestFuzzLogic::randomWalkKeepsEveryInvariant()
{
    const long steps = envNumber("SAPIENTA_FUZZ_STEPS", kDefaultSteps);
    // The seed feeds both the events and the generators, so the same seed and step count repeat
    // the walk.
    const auto seed = static_cast<std::uint64_t>(envNumber("SAPIENTA_FUZZ_SEED", static_cast<long>(kDefaultSeed)));
    const auto t0 = std::chrono::steady_clock::now();

    Walk walk(seed);
    for (long i = 0; i < steps; ++i) {
        const std::string fault = walk.step();
        // Stops at the first fault. Steps count from 0, so repeating a fault at step 41 takes that
        // seed and at least 42 steps.
        if (!fault.empty())
            QFAIL(qPrintable(QStringLiteral("seed %1, step %2: %3")
                                 .arg(seed).arg(i).arg(QString::fromStdString(fault))));
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The counts show whether the walk got to the rare events. A short run may have no SPIN or
    // restart at all.
    qInfo("fuzzed %ld steps (seed %llu): %ld draws, %ld SPINs, %ld restarts after Esc, %.2f s",
          steps, static_cast<unsigned long long>(seed), walk.draws, walk.spins, walk.restarts, secs);
}

QTEST_APPLESS_MAIN(TestFuzzLogic)
#include "tst_fuzz_logic.moc"
