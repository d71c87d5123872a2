#include "qt/programicon.h"

#include <QEvent>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace sapienta {

namespace {

QString iconFile(int size)
{
    return QStringLiteral(":/sapienta/sapienta-%1.png").arg(size);
}

// Waits for the window's first expose, then lets the paint it brings go
// first and adds the sizes right after.
class IconSizesOnceShown final : public QObject {
public:
    explicit IconSizesOnceShown(QWidget &window) : QObject(&window), m_window(&window) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                if (m_window)
                    m_window->setWindowIcon(programIcon());
                deleteLater();
            });
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
};

} // namespace

QIcon windowIcon32()
{
    return QIcon(iconFile(32));
}

QIcon programIcon()
{
    // tools/make-icon.py draws them all from one cross; 32 is the original.
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(iconFile(size), QSize(size, size));
    return icon;
}

void addIconSizesOnceShown(QWidget &window)
{
    if (QWindow *handle = window.windowHandle())
        handle->installEventFilter(new IconSizesOnceShown(window));
    else
        window.setWindowIcon(programIcon());
}

} // namespace sapienta
