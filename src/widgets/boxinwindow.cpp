#include "widgets/boxinwindow.h"

#include "desktop/platform.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

namespace sapienta {

namespace {

// Covers the whole window while a box is up: dims it, and swallows what the
// box does not take, so nothing reaches the passage or the menu beneath.
class Shade final : public QWidget {
public:
    explicit Shade(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("boxShade"));
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 96));
    }

    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            event->accept();
            return true;
        default:
            return QWidget::event(event);
        }
    }
};

// Widens a box of its own so that a window manager's title bar (its icon and
// buttons included) has room for the whole title, within the screen.
void makeRoomForTitle(QMessageBox &box)
{
    // The window manager cuts a title longer than its bar ("The gift of W…
    // that keeps on giving" under openbox). Qt sizes a box for its title with
    // 50 pixels to spare, which the bar's icon and three buttons take alone.
    // Room for the title in bold and for those, the screen permitting.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    int width = metrics.horizontalAdvance(box.windowTitle()) + 6 * metrics.height();
    if (const QScreen *screen = box.screen())
        width = std::min(width, screen->availableGeometry().width() - 2 * metrics.height());
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid || width <= 0)
        return;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

// Where boxes go inside the main window: on Wayland, native or through XWayland.
bool boxesInsideWindow()
{
    return windowSystem() == WindowSystem::Wayland || throughXWayland();
}

} // namespace

int execBox(QMessageBox &box, QMainWindow &window)
{
    if (!boxesInsideWindow() || !window.isVisible()) {
        makeRoomForTitle(box);
        return box.exec();
    }

    const QPointer<QWidget> focusBefore = window.focusWidget();
    // Below a title bar the window draws itself, which stays live: the
    // window can still be moved, minimized and closed.
    Shade shade(&window);
    shade.setGeometry(window.contentsRect());

    auto *panel = new QFrame(&shade);
    panel->setObjectName(QStringLiteral("boxPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(panel);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The title as the box's own first line, all of it: as wide as it is,
    // or wrapped where the window is narrower.
    auto *title = new QLabel(box.windowTitle(), panel);
    title->setObjectName(QStringLiteral("boxTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    const int room = std::max(1, window.width() - 4 * layout->contentsMargins().left());
    title->setMinimumWidth(std::min(title->fontMetrics().horizontalAdvance(box.windowTitle()) + 2, room));
    layout->addWidget(title);

    // The box itself becomes a part of the panel; it is handed back before
    // the shade goes, which would delete it.
    box.setParent(panel, Qt::Widget);
    layout->addWidget(&box);
    // A box inside the window has no window title of its own to be named
    // by: a screen reader would start with its text and never say the title.
    // The words it is to say for the title, where the box was given them,
    // go for the title's line too.
    if (box.accessibleName().isEmpty())
        box.setAccessibleName(box.windowTitle());
    title->setAccessibleName(box.accessibleName());

    QMenuBar *menu = window.menuBar();
    const bool menuWasEnabled = menu->isEnabled();
    menu->setEnabled(false); // its access keys would open menus under the box
    shade.show();
    shade.raise();
    box.show();
    panel->adjustSize();
    panel->move(std::max(0, (shade.width() - panel->width()) / 2),
                std::max(0, (shade.height() - panel->height()) / 2));
    if (QAbstractButton *ok = box.defaultButton() ? box.defaultButton() : box.button(QMessageBox::Ok))
        ok->setFocus(Qt::OtherFocusReason);

    const int result = box.exec();

    layout->removeWidget(&box);
    box.setParent(nullptr);
    menu->setEnabled(menuWasEnabled);
    if (focusBefore)
        focusBefore->setFocus(Qt::OtherFocusReason);
    return result;
}

} // namespace sapienta
