#include "widgets/screenreaderaccommodation.h"

#include "widgets/passagepane.h"
#include "app/spoken.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMenuBar>
#include <QTimer>

namespace sapienta {

namespace {

// How long a box asked for by a click waits under a screen reader: longer
// than the screen reader takes to get to the click, even on a busy machine.
constexpr int kBoxAfterClickMs = 400;

QString toQString(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar *>(text.data()), static_cast<qsizetype>(text.size()));
}

// The window as a plain main window would be, but never the focus itself:
// the passage is. A screen reader that starts while the window is open looks
// for the focused object from the window down, and would stop at the window
// and never read the passage.
class WindowAccessible final : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget *window) : QAccessibleWidget(window, QAccessible::Window) {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.focused = false;
        return s;
    }
    // Not the visible title, with its made-up letters and its number: the
    // program's name.
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? toQString(kWindowAccessibleName) : QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *windowFactory(const QString &className, QObject *object)
{
    if (object && object->isWidgetType() && className == QLatin1String("sapienta::MainWindow"))
        return new WindowAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

ScreenReaderAccommodation::ScreenReaderAccommodation(QMenuBar *menuBar) : QObject(menuBar)
{
    menuBar->installEventFilter(this);
}

bool ScreenReaderAccommodation::eventFilter(QObject *watched, QEvent *event)
{
    // The menu bar runs an item when the mouse button goes up over it.
    if (event->type() == QEvent::MouseButtonRelease) {
        m_clickOnMenuBar = true;
        QMetaObject::invokeMethod(this, [this] { m_clickOnMenuBar = false; }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

bool ScreenReaderAccommodation::waitAfterClick(Command command)
{
    // Orca, on a mouse press, takes the window that is active when it gets
    // to the press as where its focus is, without a word. A box opened by
    // that click is often active by then, and Orca would read only its
    // button. With a screen reader on, such a box waits a moment so that the
    // press is seen first and the box is read whole as it opens.
    if (!m_clickOnMenuBar || !QAccessible::isActive() || (command != Command::About && command != Command::Save))
        return false;
    m_clickOnMenuBar = false;
    // Meanwhile the screen reader's questions are answered and the window
    // paints, but the keys and clicks that come stay queued: they reach the
    // window after the command, in their order, and act on what it leaves
    // (a save is of the passage shown at the click).
    QEventLoop wait;
    QTimer::singleShot(kBoxAfterClickMs, &wait, &QEventLoop::quit);
    m_wait = &wait;
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    m_wait = nullptr;
    return true;
}

void ScreenReaderAccommodation::endWait()
{
    if (m_wait)
        m_wait->quit();
}

void ScreenReaderAccommodation::passageShown(PassagePane &pane, const QString &shown)
{
    pane.passageShown(toQString(spokenPassage(shown.toStdU16String())));
}

void ScreenReaderAccommodation::sameTextShown(QLabel &label)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(&label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void ScreenReaderAccommodation::installWindowObject()
{
    static const bool installed = [] {
        QAccessible::installFactory(windowFactory);
        return true;
    }();
    static_cast<void>(installed);
}

} // namespace sapienta
