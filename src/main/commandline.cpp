/*
 * Parses the arguments once, in the constructor, and leaves the outcome in the object's fields:
 * finished with an exit status, one passage to print, or a rebuilt argument list for the toolkit.
 * One table of the toolkit's options feeds the parser, the help text and that rebuilt list, so the
 * three agree. Errors go to stderr as one line each, naming an option as the user wrote it where
 * it can be found. QT_SCALE_FACTOR is checked in two stages: its value here in the constructor,
 * its effect on the screen in scaleFactorTooLarge(), which needs the application object to exist.
 */
#include "main/commandline.h"

#include "app/documentation.h"
#include "app/windowfit.h"
#include "config.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace sapienta {

namespace {

struct OptionText {
    const char *name;
    const char *valueName; // nullptr: the option takes no value
    const char *description;
};

// The options QGuiApplication, QApplication and the xcb platform take from
// the command line. -geometry, -title and -icon are X11's spellings of the
// -qwindow... ones; they reach Qt as those, which every platform reads.
struct QtOption {
    // text.name is what the user types and --help shows; passAs is what the toolkit receives.
    // Neither holds the dash, which is put on where they are used.
    OptionText text;
    const char *passAs;
};

// The constructor pairs row i with its i-th parser option, and options reach Qt in the order of
// this table, not in the order typed.
constexpr QtOption kQtOptions[] = {
    {{"platform", "name[:options]", "Qt platform plugin: xcb, wayland, offscreen..."}, "platform"},
    {{"platformpluginpath", "path", "Where Qt looks for platform plugins."}, "platformpluginpath"},
    {{"platformtheme", "theme", "Platform theme."}, "platformtheme"},
    {{"plugin", "plugin", "Another Qt plugin to load (may be repeated)."}, "plugin"},
    {{"display", "display", "X display to connect to, instead of $DISPLAY."}, "display"},
    {{"qwindowgeometry", "geometry", "Window position, X11 syntax: +50+50."}, "qwindowgeometry"},
    {{"geometry", "geometry", "The same as -qwindowgeometry."}, "qwindowgeometry"},
    {{"qwindowtitle", "title", "Title of the first window."}, "qwindowtitle"},
    {{"title", "title", "The same as -qwindowtitle."}, "qwindowtitle"},
    {{"qwindowicon", "icon", "Default window icon."}, "qwindowicon"},
    {{"icon", "icon", "The same as -qwindowicon."}, "qwindowicon"},
    {{"reverse", nullptr, "Lays the window out right to left."}, "reverse"},
    {{"style", "style", "Widget style, such as Fusion."}, "style"},
    {{"stylesheet", "file", "Qt style sheet for the widgets."}, "stylesheet"},
    {{"session", "session", "Restores an earlier session."}, "session"},
    {{"name", "name", "Instance name of the window class (X11)."}, "name"},
    {{"visual", "id", "X11 visual to use."}, "visual"},
    {{"nograb", nullptr, "Never grabs the mouse (X11)."}, "nograb"},
    {{"dograb", nullptr, "Grabs the mouse even under a debugger (X11)."}, "dograb"},
    {{"widgetcount", nullptr, "Prints how many widgets were left at exit."}, "widgetcount"},
};

constexpr char kHint[] = " (see 'sapienta --help')";

// The names as --help shows them: "-h, --help", "-platform <name[:options]>".
std::string shownNames(const std::vector<std::string> &names, const char *valueName, bool qt)
{
    std::string shown;
    for (const std::string &name : names) {
        if (!shown.empty())
            shown += ", ";
        // One dash for a toolkit option or a single letter, two for the rest: {"h", "help"} gives
        // "-h, --help", and "platform" with qt set gives "-platform".
        shown += (qt || name.size() == 1 ? "-" : "--") + name;
    }
    if (valueName)
        shown += std::string(" <") + valueName + ">";
    return shown;
}

struct HelpRow {
    std::string names;
    std::string description;
};

// width must be no less than the longest name in rows: the subtraction is unsigned and would wrap
// round to a huge count of spaces.
void appendRows(std::string &text, const std::vector<HelpRow> &rows, std::size_t width)
{
    for (const HelpRow &row : rows)
        text += "  " + row.names + std::string(width - row.names.size(), ' ') + row.description + "\n";
}

int printAndExit(std::FILE *stream, const std::string &text, int status)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    // Output to a file or a pipe is buffered, so a full disk may show only at the flush. Without
    // it, --help could report success for text that was never written.
    if (std::fflush(stream) != 0 || std::ferror(stream)) {
        std::fprintf(stderr, "sapienta: cannot write: %s\n", std::strerror(errno));
        return 1;
    }
    return status;
}

int fail(const QString &what)
{
    std::fprintf(stderr, "sapienta: %s%s\n", what.toLocal8Bit().constData(), kHint);
    return 1;
}

// The argument as typed for an option name the parser did not know.
QString asTyped(const QStringList &args, const QString &name)
{
    // Starts after the program name and stops at "--", since what follows that is no option.
    for (qsizetype i = 1; i < args.size() && args[i] != QLatin1String("--"); ++i) {
        QString bare = args[i];
        if (!bare.startsWith(QLatin1Char('-')))
            continue;
        while (bare.startsWith(QLatin1Char('-')))
            bare.remove(0, 1);
        // An attached value is cut off for the comparison only: for the name "foo", the argument
        // "--foo=3" matches and is returned whole.
        if (bare.section(QLatin1Char('='), 0, 0) == name)
            return args[i];
    }
    return QLatin1Char('-') + name;
}

// QT_SCALE_FACTOR as Qt reads it; empty when unset or empty, which Qt
// ignores as well.
QByteArray scaleFactorText()
{
    return qgetenv("QT_SCALE_FACTOR");
}

// Qt takes any number and shows nothing at 0 (for ever), a 1x1 window below
// it, and unreadable text far below 1. The window shrinks to fit a screen
// down to kSmallestWindowScale, and no further: a factor below that is none
// the window can be shown at.
QString unusableScaleFactor()
{
    const QByteArray text = scaleFactorText();
    if (text.isEmpty())
        return {};
    bool ok = false;
    const double factor = text.toDouble(&ok);
    if (ok && std::isfinite(factor) && factor >= kSmallestWindowScale)
        return {};
    return QStringLiteral("QT_SCALE_FACTOR=%1 is no scale factor to show the window at (a number from %2 up)")
        .arg(QString::fromLocal8Bit(text)).arg(kSmallestWindowScale);
}

} // namespace

std::string scaleFactorTooLarge()
{
    const QByteArray text = scaleFactorText();
    const QScreen *screen = QGuiApplication::primaryScreen();
    // With no factor set, a small screen is not the factor's doing and is not reported; with no
    // screen there is nothing to measure.
    if (text.isEmpty() || !screen)
        return {};
    // The screen in the toolkit's pixels, the scale factor taken out: the
    // window at its smallest must fit, or it would be larger than the screen.
    const QRect free = screen->availableGeometry();
    // The available area already shrinks as the factor grows: a 1920x1080 screen without panels
    // counts as 480x270 at factor 4. A window that exactly fills the area still passes.
    const WindowFit fit = fitWindow(ScreenArea{free.x(), free.y(), free.width(), free.height()}, FrameMargins{},
                                    screen->logicalDotsPerInchX());
    if (fit.width <= free.width() && fit.height <= free.height())
        return {};
    return QStringLiteral("QT_SCALE_FACTOR=%1 leaves a screen of %2x%3 pixels, too small for the window")
        .arg(QString::fromLocal8Bit(text)).arg(free.width()).arg(free.height())
        .toLocal8Bit().toStdString();
}

namespace {

// The usage text of --help; with Qt's options as well for --help-all.
std::string helpText(bool withQtOptions)
{
    const std::vector<HelpRow> own{
        {shownNames({"h", "help"}, nullptr, false), "Shows this help and exits."},
        {shownNames({"help-all"}, nullptr, false), "Shows this help with Qt's options, and exits."},
        {shownNames({"v", "version"}, nullptr, false), "Shows the version and exits."},
        {shownNames({"print"}, nullptr, false), "Prints one passage to standard output, and exits."},
    };
    // Built even when it is not printed, so that the descriptions start in the same column in
    // --help and --help-all.
    std::vector<HelpRow> qt;
    for (const QtOption &option : kQtOptions)
        qt.push_back({shownNames({option.text.name}, option.text.valueName, true), option.text.description});

    // One column for the descriptions, after the widest names of both lists.
    std::size_t width = 0;
    // as_const gives both pointers the same type, which the braced list requires. The 2 is the gap
    // after the widest name: "-qwindowgeometry <geometry>" has 27 characters, so width becomes 29
    // and "-h, --help", with 10, is followed by 19 spaces.
    for (const std::vector<HelpRow> *rows : {&own, &std::as_const(qt)})
        for (const HelpRow &row : *rows)
            width = std::max(width, row.names.size() + 2);

    std::string text =
        "Usage: sapienta [options]\n"
        "       sapienta --print\n"
        "Shows passages from the Book of Proverbs, King James Version, one at a\n"
        "time. A click or a key draws another; S saves it to Sapienta.txt in the\n"
        "working directory. The manual page lists the keys and the menu.\n"
        "With --print, one passage drawn at random goes to standard output\n"
        "instead, wrapped to a terminal's width, for a shell's start-up file or a\n"
        "script; it needs no display.\n"
        "\n"
        "Options:\n";
    appendRows(text, own, width);
    if (withQtOptions) {
        text += "\nQt options:\n";
        appendRows(text, qt, width);
    } else {
        text += "\nQt's options (-platform, -style, -reverse...) work too: see --help-all.\n";
    }
    text += "\nDocumentation: " + documentation() + "\n";
    return text;
}

} // namespace

CommandLine::CommandLine(int argc, const char *const argv[])
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // A program can be started with an empty argv, but the parser takes the first entry as the
    // program's name.
    if (args.isEmpty())
        args << QStringLiteral("sapienta");

    QCommandLineParser parser;
    // Qt's options are single words after one dash: -platform, not -p -l -a ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The descriptions stay empty because helpText() writes the help, not the parser.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption helpAll(QStringLiteral("help-all"), QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    const QCommandLineOption print(QStringLiteral("print"), QString());
    parser.addOptions({help, helpAll, version, print});
    std::vector<QCommandLineOption> qtOptions;
    for (const QtOption &option : kQtOptions) {
        // An empty value name tells the parser that the option takes no value.
        qtOptions.emplace_back(QString::fromLatin1(option.text.name), QString(),
                               option.text.valueName ? QString::fromLatin1(option.text.valueName) : QString());
        parser.addOption(qtOptions.back());
    }

    // Failure is set first, so each error below only has to print and return; the branches that
    // succeed overwrite these two.
    m_runs = false;
    m_exitStatus = 1;
    // parse() only reports failure, where process() would print its own message and end the
    // program.
    if (!parser.parse(args)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            fail(QStringLiteral("unknown option '%1'").arg(asTyped(args, unknown.first())));
        } else {
            // Reworded to follow "sapienta: " and precede the hint: "missing value after
            // '-platform' (see 'sapienta --help')".
            QString error = parser.errorText(); // "Missing value after '-platform'."
            if (error.endsWith(QLatin1Char('.')))
                error.chop(1);
            fail(error.left(1).toLower() + error.mid(1));
        }
        return;
    }
    // Comes before the help and version branches, so "--help word" is an error too.
    if (!parser.positionalArguments().isEmpty()) {
        fail(QStringLiteral("unexpected argument '%1': the program takes no file or word")
                 .arg(parser.positionalArguments().first()));
        return;
    }
    if (parser.isSet(help) || parser.isSet(helpAll)) {
        m_exitStatus = printAndExit(stdout, helpText(parser.isSet(helpAll)), 0);
        return;
    }
    if (parser.isSet(version)) {
        m_exitStatus = printAndExit(stdout, "sapienta " SAPIENTA_VERSION "\n", 0);
        return;
    }

    // Help and version have returned by now, so any other name found here is a toolkit option. The
    // argument list stays empty on this path.
    if (parser.isSet(print)) {
        // Qt's options are all about a window, which --print does not open.
        for (const QString &name : parser.optionNames()) {
            if (name != QLatin1String("print")) {
                fail(QStringLiteral("'%1' does not go with --print").arg(asTyped(args, name)));
                return;
            }
        }
        m_runs = true;
        m_exitStatus = 0;
        m_printsPassage = true;
        return;
    }

    // Checked this late so that a bad factor in the environment does not stop --help, --version or
    // --print. The line carries no hint, as the mistake is not in an option.
    if (const QString unusable = unusableScaleFactor(); !unusable.isEmpty()) {
        std::fprintf(stderr, "sapienta: %s\n", unusable.toLocal8Bit().constData());
        return;
    }

    m_runs = true;
    m_exitStatus = 0;
    m_qtArguments.emplace_back(argc > 0 ? argv[0] : "sapienta");
    for (std::size_t i = 0; i < qtOptions.size(); ++i) {
        const QtOption &option = kQtOptions[i];
        if (!parser.isSet(qtOptions[i]))
            continue;
        const std::string passAs = std::string("-") + option.passAs;
        if (!option.text.valueName) {
            m_qtArguments.push_back(passAs);
            continue;
        }
        // Name and value become two arguments however they were joined: "-geometry=+50+50" becomes
        // "-qwindowgeometry" "+50+50". A repeated option passes on each of its values.
        for (const QString &value : parser.values(qtOptions[i])) {
            m_qtArguments.push_back(passAs);
            m_qtArguments.push_back(value.toLocal8Bit().toStdString());
        }
    }
    // The last value counts when the option is repeated; the string is empty when it is not given.
    m_platform = parser.value(QStringLiteral("platform")).toLocal8Bit().toStdString();
    m_display = parser.value(QStringLiteral("display")).toLocal8Bit().toStdString();

    // Pointers are taken only once the list is complete: another push_back could move the strings
    // and leave earlier pointers dangling.
    for (std::string &argument : m_qtArguments)
        m_qtArgv.push_back(argument.data());
    // Counted before the closing null pointer is added, which argv needs but argc leaves out.
    m_qtArgc = static_cast<int>(m_qtArguments.size());
    m_qtArgv.push_back(nullptr);
}

} // namespace sapienta
