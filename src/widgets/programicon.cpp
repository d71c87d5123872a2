#include "widgets/programicon.h"

#include "desktop/platform.h"

#include <QEvent>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <iterator>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace sapienta {

namespace {

QString iconFile(int size)
{
    return QStringLiteral(":/sapienta/sapienta-%1.png").arg(size);
}

constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The files are PNG, which Qt reads itself. Told so, and told not to guess,
// the reader asks none of the image-format plugins: without it, every one of
// them (GIF, ICO, JPEG with libjpeg) is loaded to look at the file first.
QImage decodedIcon(int size)
{
    QImageReader reader(iconFile(size), "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// Decodes a size when asked and keeps nothing: the window system takes a
// copy of every size once, and the icon then holds no pixels (a cached
// QIcon kept some 650 KiB of them for the program's whole life).
class IconFilesEngine final : public QIconEngine {
public:
    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        int best = kIconSizes[std::size(kIconSizes) - 1];
        for (const int s : kIconSizes) {
            if (s >= size.width() && s >= size.height()) {
                best = s;
                break;
            }
        }
        // Through QImage: QPixmap's own loader would keep it in its cache.
        QPixmap pixmap = QPixmap::fromImage(decodedIcon(best));
        if (pixmap.size() != size && !pixmap.isNull())
            pixmap = pixmap.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return pixmap;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int s : kIconSizes)
            sizes.append(QSize(s, s));
        return sizes;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new IconFilesEngine; }
    QString key() const override { return QStringLiteral("sapienta.files"); }
};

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
#ifdef __GLIBC__
                // Every size was decoded, converted and copied to the window
                // system, and freed again; glibc keeps such freed pages. They
                // go back now, for a window that stays open all day.
                malloc_trim(0);
#endif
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
    return QIcon(QPixmap::fromImage(decodedIcon(32)));
}

QIcon programIcon()
{
    // tools/make-icon.py draws them all from one cross; 32 is the original.
    return QIcon(new IconFilesEngine);
}

void addIconSizesOnceShown(QWidget &window)
{
    if (QWindow *handle = window.windowHandle())
        handle->installEventFilter(new IconSizesOnceShown(window));
    else
        window.setWindowIcon(programIcon());
}

void showWithIcons(QWidget &window)
{
    // Wayland has no window icons: the compositor shows the desktop entry's,
    // and neither title bar there (the compositor's, the window's own)
    // shows one. On X11 the other sizes come once the window is up.
    window.show();
    if (windowSystem() != WindowSystem::Wayland)
        addIconSizesOnceShown(window);
}

} // namespace sapienta
