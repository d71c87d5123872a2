#include "widgets/mainwindow.h"

#include "widgets/accesskeys.h"
#include "widgets/boxinwindow.h"
#include "widgets/menubaralttap.h"
#include "widgets/menuopenedlate.h"
#include "widgets/menuwindowkept.h"
#include "widgets/overflowicon.h"
#include "widgets/passagelabel.h"
#include "widgets/passagepane.h"
#include "widgets/programicon.h"
#include "widgets/screenreaderaccommodation.h"
#include "widgets/titlebar.h"
#include "widgets/windowactiveundermenu.h"
#include "widgets/windowplacement.h"
#include "desktop/clipboardtext.h"
#include "desktop/keymap.h"
#include "desktop/platform.h"
#include "desktop/wayland/lastframewaited.h"
#include "desktop/wayland/serverdecorations.h"
#include "desktop/x11/withdrawal.h"
#include "app/titlebarchoice.h"
#include "app/windowfit.h"
#include "core/runtimeerror.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QThread>
#include <QWindow>

#include <cmath>
#include <new>
#include <optional>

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

// The keys that open a context menu: the keyboard's Menu key and Shift+F10.
bool opensContextMenu(const QKeyEvent &key)
{
    const Qt::KeyboardModifiers chord = key.modifiers() & ~Qt::KeypadModifier;
    return key.key() == Qt::Key_Menu || (key.key() == Qt::Key_F10 && chord == Qt::ShiftModifier);
}

} // namespace

// ---- the window ------------------------------------------------------------

MainWindow::MainWindow(RandomSource &random, PassageWriter &savedPassages)
    : m_controller(*this, random, savedPassages),
      m_placement(*this, [this] { sizeForNewScale(); }, [this] { return isEnding(); })
{
    initResources();
    setUpWindow();
    // Asked first, so that the window manager answers while the rest is made.
    m_placement.askAboutFrame();
    createPassagePane();
    createMenuBar();
    m_placement.fitBeforeShow();
    forward([this] { m_controller.start(); });
    m_placement.place();
    setFocus();
}

void MainWindow::setVisible(bool visible)
{
    if (visible && !isVisible())
        m_placement.aboutToShow();
    QMainWindow::setVisible(visible);
    if (visible)
        m_placement.shown();
}

void MainWindow::sizeForNewScale()
{
    forward([this] { m_controller.sizeWindow(); });
    if (m_labelPoints > 0.0f)
        setLabelFontSize(m_labelPoints);
}

void MainWindow::setUpWindow()
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(toQString(kStartupTitle));
    setWindowIcon(windowIcon32());
    // Where no one else draws the title bar, the window draws its own and
    // the toolkit none (frameless: Qt drops that hint beside any button's).
    // Else a fixed single border: no maximize button, no resizing.
    const bool wayland = windowSystem() == WindowSystem::Wayland;
    const bool ownTitleBar = drawsOwnTitleBar(
        {wayland, wayland ? compositorOffersDecorations() : std::nullopt,
         qEnvironmentVariableIntValue("QT_WAYLAND_DISABLE_WINDOWDECORATION") != 0});
    setWindowFlags(ownTitleBar ? Qt::Window | Qt::FramelessWindowHint
                               : Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                     | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    if (ownTitleBar) {
        m_titleBar = new TitleBar(this);
        setContentsMargins(0, TitleBar::kHeight, 0, 0);
        m_placement.setOwnTitleBarHeight(TitleBar::kHeight);
    }
    setFocusPolicy(Qt::StrongFocus);
}

void MainWindow::createPassagePane()
{
    ScreenReaderAccommodation::installWindowObject();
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
}

void MainWindow::createMenuBar()
{
    // Made first, so that its overflow button's icon waits until it shows.
    menuBarWithIconOnShow(*this);
    createActions();
    m_screenReader = new ScreenReaderAccommodation(menuBar());
    // Alt+S and the other access keys in layouts without Latin letters.
    new LayoutAccessKeys(menuBar());
    // Alt tapped alone opens the menu bar under a screen reader too.
    new MenuBarAltTap(menuBar());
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
        DisplayMode mode;
    } modes[] = {
        {"actionColor", tr("Color"), Command::Color, DisplayMode::Color},
        {"actionBlackOnWhite", tr("BlackWhite"), Command::BlackOnWhite, DisplayMode::BlackOnWhite},
        {"actionWhiteOnBlack", tr("WhiteBlack"), Command::WhiteOnBlack, DisplayMode::WhiteOnBlack},
    };
    // A choice of one, marked as desktop menus mark one, to the eye and to a
    // screen reader ("checked"); the mark follows the logic's mode.
    auto *oneOf = new QActionGroup(display);
    oneOf->setExclusive(true);
    for (const auto &mode : modes) {
        QAction *action = display->addAction(mode.caption);
        action->setObjectName(QString::fromLatin1(mode.name));
        action->setCheckable(true);
        oneOf->addAction(action);
        m_modeActions.push_back({mode.mode, action});
        const Command command = mode.command;
        connect(action, &QAction::triggered, this, [this, command] { runCommand(command); });
    }
    showDisplayMode();

    addCommand("actionSpin", tr("SPIN"), Command::Spin);

    // The passage's own menu: a right click on it, the Menu key, Shift+F10.
    m_passageMenu = new QMenu(this);
    m_passageMenu->setObjectName(QStringLiteral("passageMenu"));
    m_copyPassage = m_passageMenu->addAction(tr("&Copy Passage"));
    m_copyPassage->setObjectName(QStringLiteral("actionCopyPassage"));
    connect(m_copyPassage, &QAction::triggered, this, [this] { runCommand(Command::CopyPassage); });
    m_label->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_label, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { showPassageMenu(m_label->mapToGlobal(at), false); });
    // On Wayland a menu opened by a key a screen reader held back opens all the same.
    new MenuOpenedLate({display, m_passageMenu});
    // On Wayland a menu's closing does not destroy its window (a crash in Qt 6.4).
    new MenuWindowKept({display, m_passageMenu});
    // A screen reader hears the window come back when a menu closes, not as it opens.
    new WindowActiveUnderMenu(this);
}

void MainWindow::showPassageMenu(const QPoint &at, bool byKeyboard)
{
    if (isEnding())
        return;
    m_copyPassage->setEnabled(m_controller.canCopyPassage());
    m_passageMenu->popup(at);
    if (byKeyboard && m_copyPassage->isEnabled())
        m_passageMenu->setActiveAction(m_copyPassage);
}

void MainWindow::showDisplayMode()
{
    for (const auto &[mode, action] : m_modeActions)
        if (mode == m_controller.state().displayMode && !action->isChecked())
            action->setChecked(true);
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
    if (m_screenReader->waitAfterClick(command) && m_closeAfterWait) {
        // Closed while the command waited: a save still saves, then the
        // program ends; a box would only vanish with it.
        if (command == Command::Save)
            forward([this] { m_controller.run(Command::Save); });
        forward([this] { m_controller.windowClosed(); });
        return;
    }
    forward([this, command] { m_controller.run(command); });
    // A command chosen from the keyboard can leave the focus on the menu bar
    // (a modal box in between keeps it from handing it back), and the menu bar
    // swallows Esc; keys belong to the window.
    if (!isEnding())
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
        // A press and every repeat of a held key act, whichever way the
        // event came: the accessibility bridge hands keys back as copies
        // without their time or their spontaneity.
        const std::int16_t code = virtualKeyCode(*key);
        if (code != 0)
            forward([this, code] { m_controller.keyPressed(code); });
        // Neither key is in the key table, so the logic did nothing with it.
        if (opensContextMenu(*key))
            showPassageMenu(m_label->mapToGlobal(m_label->rect().center()), true);
        return true;
    }
    // After Qt has told the screen reader that the window has the focus.
    if (event->type() == QEvent::FocusIn)
        QMetaObject::invokeMethod(m_client, &PassagePane::windowFocused, Qt::QueuedConnection);
    return QMainWindow::event(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_screenReader->waiting() && !m_quitting) {
        // A command clicked just before goes first.
        event->ignore();
        m_closeAfterWait = true;
        m_screenReader->endWait();
        return;
    }
    event->accept();
    if (m_quitting)
        return;
    forward([this] { m_controller.windowClosed(); });
}

void MainWindow::forward(const std::function<void()> &call)
{
    if (isEnding())
        return;
    try {
        call();
        // One event, one passage read out: a SPIN's last, not its 153.
        if (m_passageShown && !m_quitting) {
            m_passageShown = false;
            ScreenReaderAccommodation::passageShown(*m_client, m_label->text());
        }
        showDisplayMode();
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
    hideForGood();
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
    return kTwipsPerInch / (logicalDpiX() * m_placement.scale());
}

double MainWindow::twipsPerPixelY() const
{
    return kTwipsPerInch / (logicalDpiY() * m_placement.scale());
}

void MainWindow::setTitle(std::u16string_view title)
{
    setWindowTitle(toQString(title));
}

void MainWindow::setWindowWidth(float twips)
{
    setFixedWidth(static_cast<int>(std::lround(static_cast<double>(twips) / twipsPerPixelX())));
}

float MainWindow::windowWidth() const
{
    return static_cast<float>(width() * twipsPerPixelX());
}

void MainWindow::setWindowHeight(float twips)
{
    setFixedHeight(static_cast<int>(std::lround(static_cast<double>(twips) / twipsPerPixelY())) + titleBarHeight());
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
    return static_cast<float>((height() - titleBarHeight() - bar) * twipsPerPixelY());
}

int MainWindow::titleBarHeight() const
{
    return m_titleBar ? TitleBar::kHeight : 0;
}

void MainWindow::setLabelWidth(std::int16_t twips)
{
    m_label->resize(static_cast<int>(std::lround(static_cast<double>(twips) / twipsPerPixelX())), m_label->height());
}

void MainWindow::setLabelHeight(std::int16_t twips)
{
    m_label->resize(m_label->width(), static_cast<int>(std::lround(static_cast<double>(twips) / twipsPerPixelY())));
}

void MainWindow::setLabelFontSize(float points)
{
    m_labelPoints = points;
    QFont font = m_label->font();
    font.setPointSizeF(static_cast<double>(points) * m_placement.scale());
    m_label->setFont(font);
}

void MainWindow::setLabelText(std::u16string_view text)
{
    const QString shown = toQString(text);
    const bool same = m_label->text() == shown;
    m_label->setText(shown);
    m_passageShown = true;
    if (same)
        ScreenReaderAccommodation::sameTextShown(*m_label);
}

std::u16string MainWindow::labelText() const
{
    return toU16(m_label->text());
}

void MainWindow::setLabelTextColor(Rgb color)
{
    // Every draw sets the colours, mostly to what they are: a new palette
    // goes through every child and repaints.
    if (m_label->palette().color(QPalette::WindowText) == toQColor(color))
        return;
    QPalette p = m_label->palette();
    p.setColor(QPalette::WindowText, toQColor(color));
    m_label->setPalette(p);
}

void MainWindow::setLabelBackColor(Rgb color)
{
    if (m_label->palette().color(QPalette::Window) == toQColor(color)
        && m_client->palette().color(QPalette::Window) == toQColor(color))
        return;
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

void MainWindow::messageBox(std::u16string_view body, std::u16string_view title, MessageIcon icon,
                            const SpokenBox &spoken)
{
    showBox(body, title, icon, spoken, {});
}

void MainWindow::detailedMessageBox(std::u16string_view body, std::u16string_view title, MessageIcon icon,
                                    std::u16string_view details)
{
    showBox(body, title, icon, SpokenBox{title, body}, details);
}

void MainWindow::showBox(std::u16string_view body, std::u16string_view title, MessageIcon icon,
                         const SpokenBox &spoken, std::u16string_view details)
{
    QMessageBox box(icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon,
                    toQString(title), toQString(body), QMessageBox::Ok, this);
    box.setObjectName(icon == MessageIcon::Warning ? QStringLiteral("saveFailed")
                                                   : QStringLiteral("aboutBox"));
    // The screen reader reads the box's name and its text label's name.
    box.setAccessibleName(toQString(spoken.title));
    if (auto *text = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
        text->setAccessibleName(toQString(spoken.body));
    if (!details.empty())
        box.setDetailedText(toQString(details)); // behind "Show Details...", to select and read
    execBox(box, *this);
}

void MainWindow::copyToClipboard(std::u16string_view text)
{
    putTextOnClipboard(windowHandle(), toQString(text));
}

void MainWindow::announce(std::u16string_view text)
{
    m_client->announce(toQString(text));
}

void MainWindow::quit()
{
    m_quitting = true;
    hideForGood();
    endEventLoop(0);
}

void MainWindow::hideForGood()
{
    // Not painted again, and on Wayland hidden only once its last frame has
    // come (a crash in Qt 6.4).
    setUpdatesEnabled(false);
    waitForLastFrame(windowHandle());
    hide();
    // The process ends next: the window manager lets go of the window first.
    waitUntilWithdrawn(windowHandle());
}

} // namespace sapienta
