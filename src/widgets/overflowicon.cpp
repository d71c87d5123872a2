#include "widgets/overflowicon.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QMainWindow>
#include <QMenuBar>
#include <QProxyStyle>
#include <QToolButton>

namespace sapienta {

namespace {

// Set while the window's menu bar is being made.
bool g_makingMenuBar = false;

class WithoutOverflowIcon final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const override
    {
        if (g_makingMenuBar && icon == SP_ToolBarHorizontalExtensionButton)
            return {};
        return QProxyStyle::standardIcon(icon, option, widget);
    }
};

// Gives the button the icon it would have had, as the menu bar asks for it,
// when it is shown: the paint that follows has it.
class IconOnShow final : public QObject {
public:
    explicit IconOnShow(QToolButton *button) : QObject(button), m_button(button) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_button && event->type() == QEvent::Show) {
            m_button->removeEventFilter(this);
            m_button->setIcon(m_button->style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, nullptr,
                                                              m_button->parentWidget()));
            deleteLater();
        }
        return false;
    }

private:
    QToolButton *m_button;
};

} // namespace

void wrapApplicationStyle()
{
    // The style owns the one it wraps; the application then owns the wrapper.
    QApplication::setStyle(new WithoutOverflowIcon(QApplication::style()));
}

QMenuBar *menuBarWithIconOnShow(QMainWindow &window)
{
    g_makingMenuBar = true;
    QMenuBar *bar = window.menuBar();
    g_makingMenuBar = false;
    // The menu bar's only tool button is the overflow one; one without its
    // icon was made under the wrapped style.
    for (QToolButton *button : bar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
        if (button->icon().isNull())
            button->installEventFilter(new IconOnShow(button));
    return bar;
}

} // namespace sapienta
