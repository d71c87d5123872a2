#include "widgets/mainwindow.h"

#include "widgets/accesskeys.h"
#include "widgets/boxinwindow.h"
#include "desktop/keymap.h"
#include "widgets/passagelabel.h"
#include "widgets/passagepane.h"
#include "widgets/programicon.h"
#include "desktop/windowframe.h"
#include "app/spoken.h"
#include "core/runtimeerror.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <cmath>
#include <new>

// The icon lives in a static library's resources, which are not registered by
// themselves; this must stand outside any namespace.
static void initResources()
{
    Q_INIT_RESOURCE(sapienta);
}

namespace sapienta {

namespace {

QString toQString(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar *>(text.data()), static_cast<qsizetype>(text.size()));
}

std::u16string toU16(const QString &text)
{
    return text.toStdU16String();
}

QColor toQColor(Rgb c)
{
    return QColor(c.r, c.g, c.b);
}

constexpr double kTwipsPerInch = 1440.0;

} // namespace

// ---- the window ------------------------------------------------------------

MainWindow::MainWindow(RandomSource &random, PassageWriter &savedPassages)
    : m_controller(*this, random, savedPassages)
{
    initResources();
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(toQString(kStartupTitle));
    setWindowIcon(windowIcon32());
    // Fixed single border: no maximize button, no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setFocusPolicy(Qt::StrongFocus);

    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    m_client = new PassagePane(this);
    m_client->setAutoFillBackground(true);
    m_client->setPalette(black);
    m_client->setFocusPolicy(Qt::NoFocus);
    setCentralWidget(m_client);
    m_label = new PassageLabel(m_client);
    m_label->setPalette(black);
    m_label->move(0, 0);
    connect(m_label, &PassageLabel::clicked, this, &MainWindow::drawOnClick);

    createActions();
    // Alt+S and the other access keys in layouts without Latin letters.
    new LayoutAccessKeys(menuBar());

    // On a small screen the window with its title bar must fit, not the
    // window alone, so the frame comes into the fit. The size is fixed first:
    // asked about a resizable window, a window manager answers for that
    // (openbox: a taller frame, with a grip along the bottom).
    const int designWidth = static_cast<int>(std::lround(designWindowWidth(logicalDpiX())));
    setFixedSize(designWidth, windowHeightFor(designWidth));
    fitTo(frameBeforeShow([this] {
              winId();
              return windowHandle();
          }).value_or(FrameMargins{}));
    forward([this] { m_controller.start(); });
    place();
    setFocus();
}

void MainWindow::fitTo(const FrameMargins &frame)
{
    m_frame = frame;
    ScreenArea area{0, 0, 1 << 15, 1 << 15};
    if (const QScreen *screen = this->screen()) {
        // Without panels, docks and the like: where windows may go.
        const QRect free = screen->availableGeometry();
        area = ScreenArea{free.x(), free.y(), free.width(), free.height()};
    }
    m_fit = fitWindow(area, frame, logicalDpiX());
    m_scale = m_fit.scale;
}

void MainWindow::place()
{
    // The window itself goes inside the frame, so that the frame stands where
    // the fit put it, whichever way the window manager reads a position.
    // Where the compositor places windows itself (Wayland), this does nothing.
    const QPoint at(m_fit.x + m_frame.left, m_fit.y + m_frame.top);
    if (QWindow *handle = windowHandle())
        handle->setPosition(at);
    else
        move(at);
}

void MainWindow::setVisible(bool visible)
{
    QMainWindow::setVisible(visible);
    if (!visible || m_shownOnce)
        return;
    m_shownOnce = true;
    // A frame the toolkit draws itself (Wayland) is known only once shown:
    // when it changes the fit, size the window again before it is painted.
    const FrameMargins frame = frameNow(windowHandle());
    if (frame == FrameMargins{} || frame == m_frame) // not known, or as fitted
        return;
    const double before = m_scale;
    fitTo(frame);
    if (m_scale == before)
        return;
    forward([this] { m_controller.sizeWindow(); });
    if (m_labelPoints > 0.0f)
        setLabelFontSize(m_labelPoints);
    place();
}

void MainWindow::createActions()
{
    addCommand("actionAbout", tr("&About"), Command::About);
    addCommand("actionPrevious", tr("Pre&vious"), Command::Previous);
    addCommand("actionSave", tr("&Save"), Command::Save);

    QMenu *display = menuBar()->addMenu(tr("Display"));
    display->setObjectName(QStringLiteral("menuDisplay"));
    display->menuAction()->setObjectName(QStringLiteral("menuDisplay"));
    const struct {
        const char *name;
        QString caption;
        Command command;
    } modes[] = {
        {"actionColor", tr("Color"), Command::Color},
        {"actionBlackOnWhite", tr("BlackWhite"), Command::BlackOnWhite},
        {"actionWhiteOnBlack", tr("WhiteBlack"), Command::WhiteOnBlack},
    };
    for (const auto &mode : modes) {
        QAction *action = display->addAction(mode.caption);
        action->setObjectName(QString::fromLatin1(mode.name));
        const Command command = mode.command;
        connect(action, &QAction::triggered, this, [this, command] { runCommand(command); });
    }

    addCommand("actionSpin", tr("SPIN"), Command::Spin);
}

QAction *MainWindow::addCommand(const char *objectName, const QString &caption, Command command)
{
    QAction *action = menuBar()->addAction(caption);
    action->setObjectName(QString::fromLatin1(objectName));
    connect(action, &QAction::triggered, this, [this, command] { runCommand(command); });
    return action;
}

void MainWindow::runCommand(Command command)
{
    forward([this, command] { m_controller.run(command); });
    // A command chosen from the keyboard can leave the focus on the menu bar
    // (a modal box in between keeps it from handing it back), and the menu bar
    // swallows Esc; keys belong to the window.
    if (!m_quitting && m_exitCode == 0)
        setFocus(Qt::OtherFocusReason);
}

void MainWindow::drawOnClick()
{
    forward([this] { m_controller.passageClicked(); });
}

bool MainWindow::event(QEvent *event)
{
    // Every key goes to the logic, Tab and Shift+Tab included, which the
    // default handling would spend on moving the focus.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const std::int16_t code = VirtualKeyCode(*key);
        // Qt tells a repeat by finding, after the X server's release, the
        // press the server sent with it; a press that has not reached its
        // queue yet passes as new. The two carry the same time: so does this.
        const bool repeated = key->isAutoRepeat()
                              || (key->nativeScanCode() == m_lastRelease.scanCode && key->timestamp() == m_lastRelease.time);
        const KeyRepeat repeat = repeated ? KeyRepeat::AutoRepeat : KeyRepeat::Pressed;
        if (code != 0)
            forward([this, code, repeat] { m_controller.keyPressed(code, repeat); });
        return true;
    }
    // After Qt has told the screen reader that the window has the focus.
    if (event->type() == QEvent::FocusIn)
        QMetaObject::invokeMethod(m_client, &PassagePane::windowFocused, Qt::QueuedConnection);
    if (event->type() == QEvent::KeyRelease) {
        const auto *key = static_cast<QKeyEvent *>(event);
        m_lastRelease = {key->nativeScanCode(), key->timestamp()};
    }
    return QMainWindow::event(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (m_quitting)
        return;
    forward([this] { m_controller.windowClosed(); });
}

void MainWindow::forward(const std::function<void()> &call)
{
    if (m_exitCode != 0 || m_quitting)
        return;
    try {
        call();
        // One event, one passage read out: a SPIN's last, not its 153.
        if (m_passageShown && !m_quitting) {
            m_passageShown = false;
            const QString shown = m_label->text();
            // The visible title stays as designed; a screen reader names the
            // window by what it shows.
            setAccessibleName(toQString(windowAccessibleName(shown.toStdU16String())));
            m_client->passageShown(shown);
        }
    } catch (const RuntimeError &error) {
        failWith(QString::fromStdString(error.what()));
    } catch (const std::bad_alloc &) {
        failWith(tr("Out of memory"));
    } catch (const std::exception &error) {
        failWith(QString::fromStdString(error.what()));
    }
}

void MainWindow::failWith(const QString &what)
{
    m_exitCode = 1;
    QMessageBox box(QMessageBox::Critical, tr("Sapienta"),
                    tr("Sapienta stopped because of a run-time error:\n\n%1").arg(what),
                    QMessageBox::Ok, isVisible() ? this : nullptr);
    box.setObjectName(QStringLiteral("runTimeError"));
    execBox(box, *this);
    hide();
    endEventLoop(m_exitCode);
}

void MainWindow::endEventLoop(int status)
{
    // exit() does nothing while no event loop runs, which is the case when an
    // event is handled before exec() has started (a close that arrives while
    // the window is being shown, an error during start-up); the queued call
    // ends the loop as soon as it starts.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(status);
    else
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
}

// ---- WindowView ----------------------------------------------------------

double MainWindow::twipsPerPixelX() const
{
    return kTwipsPerInch / (logicalDpiX() * m_scale);
}

double MainWindow::twipsPerPixelY() const
{
    return kTwipsPerInch / (logicalDpiY() * m_scale);
}

void MainWindow::setTitle(std::u16string_view title)
{
    setWindowTitle(toQString(title));
}

std::u16string MainWindow::title() const
{
    return toU16(windowTitle());
}

void MainWindow::setWindowWidth(float twips)
{
    setFixedWidth(static_cast<int>(std::lround(twips / twipsPerPixelX())));
}

float MainWindow::windowWidth() const
{
    return static_cast<float>(width() * twipsPerPixelX());
}

void MainWindow::setWindowHeight(float twips)
{
    setFixedHeight(static_cast<int>(std::lround(twips / twipsPerPixelY())));
}

float MainWindow::windowHeight() const
{
    return static_cast<float>(height() * twipsPerPixelY());
}

float MainWindow::clientWidth() const
{
    return static_cast<float>(width() * twipsPerPixelX());
}

float MainWindow::clientHeight() const
{
    // Asked before the first show, when the layout has not placed the menu
    // bar yet: its height is what it will take.
    const int menu = menuBar()->heightForWidth(width());
    const int bar = menu > 0 ? menu : menuBar()->sizeHint().height();
    return static_cast<float>((height() - bar) * twipsPerPixelY());
}

void MainWindow::setLabelWidth(std::int16_t twips)
{
    m_label->resize(static_cast<int>(std::lround(twips / twipsPerPixelX())), m_label->height());
}

void MainWindow::setLabelHeight(std::int16_t twips)
{
    m_label->resize(m_label->width(), static_cast<int>(std::lround(twips / twipsPerPixelY())));
}

void MainWindow::setLabelFontSize(float points)
{
    m_labelPoints = points;
    QFont font = m_label->font();
    font.setPointSizeF(static_cast<double>(points) * m_scale);
    m_label->setFont(font);
}

void MainWindow::setLabelText(std::u16string_view text)
{
    const QString shown = toQString(text);
    // QLabel announces a new text to screen readers by itself, but not one
    // equal to the last: a draw that lands on the same passage is still news.
    const bool same = m_label->text() == shown;
    m_label->setText(shown);
    m_passageShown = true;
    if (same && QAccessible::isActive()) {
        QAccessibleEvent event(m_label, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

std::u16string MainWindow::labelText() const
{
    return toU16(m_label->text());
}

void MainWindow::setLabelTextColor(Rgb color)
{
    QPalette p = m_label->palette();
    p.setColor(QPalette::WindowText, toQColor(color));
    m_label->setPalette(p);
}

void MainWindow::setLabelBackColor(Rgb color)
{
    QPalette p = m_label->palette();
    p.setColor(QPalette::Window, toQColor(color));
    m_label->setPalette(p);
    m_client->setPalette(p);
}

void MainWindow::refreshLabel()
{
    m_label->repaint();
}

void MainWindow::beep()
{
    // The bell of the desktop's sound theme: it says "done" after a save or a series.
    m_sound.play(windowHandle(), "bell", tr("Done"));
}

void MainWindow::messageBox(std::u16string_view body, std::u16string_view title, MessageIcon icon)
{
    QMessageBox box(icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon,
                    toQString(title), toQString(body), QMessageBox::Ok, this);
    box.setObjectName(icon == MessageIcon::Warning ? QStringLiteral("saveFailed")
                                                   : QStringLiteral("aboutBox"));
    execBox(box, *this);
}

void MainWindow::announce(std::u16string_view text)
{
    m_client->announce(toQString(text));
}

void MainWindow::quit()
{
    m_quitting = true;
    hide();
    endEventLoop(0);
}

} // namespace sapienta
