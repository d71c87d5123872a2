#include "qtwindow.h"

#include "keymap.h"
#include "runtimeerror.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QThread>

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

// ---- the label -------------------------------------------------------------

PassageLabel::PassageLabel(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("Label1"));
    // No fixed accessible name: a screen reader then reads the passage itself
    // as the label's name.
    setAccessibleDescription(QStringLiteral("Passage"));
    setFocusPolicy(Qt::NoFocus);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setAutoFillBackground(true);
    QFont font(QStringLiteral("Arial"), 36, QFont::Bold);
    setFont(font);
}

void PassageLabel::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void PassageLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // A click is a press and a release on the label, as with a button.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

// ---- the window ------------------------------------------------------------

QtWindow::QtWindow(RandomSource &random, QuoteWriter &savedQuotes)
    : m_logic(*this, random, savedQuotes)
{
    initResources();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(toQString(kDesignCaption));
    setWindowIcon(QIcon(QStringLiteral(":/sapienta/sapienta-32.png")));
    // Fixed single border: no maximize button, no resizing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setFocusPolicy(Qt::StrongFocus);

    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    m_client = new QWidget(this);
    m_client->setAutoFillBackground(true);
    m_client->setPalette(black);
    m_client->setFocusPolicy(Qt::NoFocus);
    setCentralWidget(m_client);
    m_label = new PassageLabel(m_client);
    m_label->setPalette(black);
    m_label->move(0, 0);
    connect(m_label, &PassageLabel::clicked, this, &QtWindow::drawOnClick);

    createActions();

    forward([this] { m_logic.Load(); });

    if (QScreen *screen = this->screen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    setFocus();
}

void QtWindow::createActions()
{
    addCommand("mnuAbout", tr("&About"), MenuItem::mnuAbout);
    addCommand("mnuPrev", tr("Pre&vious"), MenuItem::mnuPrev);
    addCommand("mnuPrint", tr("&Save"), MenuItem::mnuPrint);

    QMenu *display = menuBar()->addMenu(tr("Display"));
    display->setObjectName(QStringLiteral("mnuDisplay"));
    display->menuAction()->setObjectName(QStringLiteral("mnuDisplay"));
    const struct {
        const char *name;
        QString caption;
        MenuItem item;
    } modes[] = {
        {"mnuColor", tr("Color"), MenuItem::mnuColor},
        {"mnuBW", tr("BlackWhite"), MenuItem::mnuBW},
        {"mnuWB", tr("WhiteBlack"), MenuItem::mnuWB},
    };
    for (const auto &mode : modes) {
        QAction *action = display->addAction(mode.caption);
        action->setObjectName(QString::fromLatin1(mode.name));
        const MenuItem item = mode.item;
        connect(action, &QAction::triggered, this, [this, item] { runMenuCommand(item); });
    }

    addCommand("mnuSpin", tr("SPIN"), MenuItem::mnuSpin);
}

QAction *QtWindow::addCommand(const char *objectName, const QString &caption, MenuItem item)
{
    QAction *action = menuBar()->addAction(caption);
    action->setObjectName(QString::fromLatin1(objectName));
    connect(action, &QAction::triggered, this, [this, item] { runMenuCommand(item); });
    return action;
}

void QtWindow::runMenuCommand(MenuItem item)
{
    forward([this, item] { m_logic.Click(item); });
    // A command chosen from the keyboard can leave the focus on the menu bar
    // (a modal box in between keeps it from handing it back), and the menu bar
    // swallows Esc; keys belong to the window.
    if (!m_quitting && m_exitCode == 0)
        setFocus(Qt::OtherFocusReason);
}

void QtWindow::drawOnClick()
{
    forward([this] { m_logic.Label1Click(); });
}

bool QtWindow::event(QEvent *event)
{
    // Every key goes to the logic, Tab and Shift+Tab included, which the
    // default handling would spend on moving the focus.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        std::int16_t code = VirtualKeyCode(*key);
        const std::int16_t shift = ShiftState(*key);
        if (code != 0)
            forward([this, &code, shift] { m_logic.KeyDown(code, shift); });
        return true;
    }
    return QMainWindow::event(event);
}

void QtWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (m_quitting)
        return;
    std::int16_t cancel = 0;
    forward([this, &cancel] { m_logic.Unload(cancel); });
}

void QtWindow::forward(const std::function<void()> &call)
{
    if (m_exitCode != 0 || m_quitting)
        return;
    try {
        call();
    } catch (const RuntimeError &error) {
        failWith(QString::fromStdString(error.what()));
    } catch (const std::bad_alloc &) {
        failWith(tr("Out of memory"));
    } catch (const std::exception &error) {
        failWith(QString::fromStdString(error.what()));
    }
}

void QtWindow::failWith(const QString &what)
{
    m_exitCode = 1;
    QMessageBox box(QMessageBox::Critical, tr("Sapienta"),
                    tr("Sapienta stopped because of a run-time error:\n\n%1").arg(what),
                    QMessageBox::Ok, isVisible() ? this : nullptr);
    box.setObjectName(QStringLiteral("runTimeError"));
    box.exec();
    hide();
    endEventLoop(m_exitCode);
}

void QtWindow::endEventLoop(int status)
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

// ---- WindowServices ----------------------------------------------------------

double QtWindow::twipsPerPixelX() const
{
    return kTwipsPerInch / logicalDpiX();
}

double QtWindow::twipsPerPixelY() const
{
    return kTwipsPerInch / logicalDpiY();
}

void QtWindow::setTitle(std::u16string_view title)
{
    setWindowTitle(toQString(title));
}

std::u16string QtWindow::title() const
{
    return toU16(windowTitle());
}

void QtWindow::setWindowWidth(float twips)
{
    setFixedWidth(static_cast<int>(std::lround(twips / twipsPerPixelX())));
}

float QtWindow::windowWidth() const
{
    return static_cast<float>(width() * twipsPerPixelX());
}

void QtWindow::setWindowHeight(float twips)
{
    setFixedHeight(static_cast<int>(std::lround(twips / twipsPerPixelY())));
}

float QtWindow::windowHeight() const
{
    return static_cast<float>(height() * twipsPerPixelY());
}

float QtWindow::clientWidth() const
{
    return static_cast<float>(width() * twipsPerPixelX());
}

float QtWindow::clientHeight() const
{
    // Asked before the first show, when the layout has not placed the menu
    // bar yet: its height is what it will take.
    const int menu = menuBar()->heightForWidth(width());
    const int bar = menu > 0 ? menu : menuBar()->sizeHint().height();
    return static_cast<float>((height() - bar) * twipsPerPixelY());
}

void QtWindow::setLabelWidth(std::int16_t twips)
{
    m_label->resize(static_cast<int>(std::lround(twips / twipsPerPixelX())), m_label->height());
}

void QtWindow::setLabelHeight(std::int16_t twips)
{
    m_label->resize(m_label->width(), static_cast<int>(std::lround(twips / twipsPerPixelY())));
}

void QtWindow::setLabelFontSize(float points)
{
    QFont font = m_label->font();
    font.setPointSizeF(points);
    m_label->setFont(font);
}

void QtWindow::setLabelText(std::u16string_view text)
{
    const QString shown = toQString(text);
    // QLabel announces a new text to screen readers by itself, but not one
    // equal to the last: a draw that lands on the same passage is still news.
    const bool same = m_label->text() == shown;
    m_label->setText(shown);
    if (same && QAccessible::isActive()) {
        QAccessibleEvent event(m_label, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

std::u16string QtWindow::labelText() const
{
    return toU16(m_label->text());
}

void QtWindow::setLabelTextColor(Rgb color)
{
    QPalette p = m_label->palette();
    p.setColor(QPalette::WindowText, toQColor(color));
    m_label->setPalette(p);
}

void QtWindow::setLabelBackColor(Rgb color)
{
    QPalette p = m_label->palette();
    p.setColor(QPalette::Window, toQColor(color));
    m_label->setPalette(p);
    m_client->setPalette(p);
}

void QtWindow::refreshLabel()
{
    m_label->repaint();
}

void QtWindow::beep()
{
    QApplication::beep();
}

void QtWindow::messageBox(std::u16string_view body, std::u16string_view title, MessageIcon icon)
{
    QMessageBox box(icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon,
                    toQString(title), toQString(body), QMessageBox::Ok, this);
    box.setObjectName(icon == MessageIcon::Warning ? QStringLiteral("saveFailed")
                                                   : QStringLiteral("aboutBox"));
    box.exec();
}

void QtWindow::quit()
{
    m_quitting = true;
    hide();
    endEventLoop(0);
}

} // namespace sapienta
