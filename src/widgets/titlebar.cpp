#include "widgets/titlebar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>

namespace sapienta {

namespace {

// Adwaita's figures for a window's default title bar (GTK 3, GNOME 43), as
// measured on GNOME's own windows under mutter, in logical pixels.
constexpr int kButtonSize = 28;   // the round button's diameter
constexpr int kButtonTop = 4;     // above the button
constexpr int kButtonSpacing = 6; // between the two buttons
constexpr int kEdgeMargin = 4;    // right of the close button
constexpr int kGlyphInset = 10;   // from the button's edge to its 8-pixel glyph
constexpr int kGlyphSize = 8;

struct Look {
    QColor top;        // the gradient's top, below the highlight
    QColor bottom;     // and its bottom
    QColor highlight;  // the first row
    QColor border;     // the last row
    QColor text;       // title and glyphs
    bool embossed;     // glyphs with a light edge below
};

// Active: a grey gradient with a light edge; inactive: flat and paler.
const Look kActive{QColor(0xe1, 0xde, 0xdb), QColor(0xda, 0xd6, 0xd2), QColor(0xf9, 0xf8, 0xf8),
                   QColor(0xbf, 0xb8, 0xb1), QColor(0x2e, 0x34, 0x36), true};
const Look kInactive{QColor(0xf6, 0xf5, 0xf4), QColor(0xf6, 0xf5, 0xf4), QColor(0xfd, 0xfd, 0xfd),
                     QColor(0xd5, 0xd0, 0xcc), QColor(0x92, 0x95, 0x95), false};


// GNOME's title font: Cantarell, 11 points, bold; the desktop's sans where
// it is not installed.
QFont titleFont()
{
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Cantarell"), font.family()});
    font.setPointSizeF(11.0);
    font.setWeight(QFont::Bold);
    return font;
}

} // namespace

// A round button of the bar: only its glyph until the pointer is over it.
class TitleBarButton final : public QAbstractButton {
public:
    enum class Glyph { Minimize, Close };

    TitleBarButton(Glyph glyph, const QString &name, TitleBar *bar) : QAbstractButton(bar), m_bar(bar), m_glyph(glyph)
    {
        setObjectName(glyph == Glyph::Minimize ? QStringLiteral("titleBarMinimize") : QStringLiteral("titleBarClose"));
        // Named for a screen reader, which reaches them in its flat review
        // and presses them by their action; keys stay the window's (no
        // focus, as GNOME's own title bar buttons take none: Tab draws).
        setText(name);
        setAccessibleName(name);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        setFixedSize(kButtonSize, kButtonSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const Look &look = m_bar->looksActive() ? kActive : kInactive;
        if (isDown() || underMouse()) {
            p.setRenderHint(QPainter::Antialiasing);
            const bool down = isDown();
            p.setPen(QPen(down ? QColor(0xce, 0xc8, 0xc4) : QColor(0xcd, 0xc7, 0xc2), 1.0));
            p.setBrush(down ? QColor(0xd6, 0xd1, 0xcd) : QColor(0xf8, 0xf8, 0xf7));
            p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
        const QRect glyph(kGlyphInset, kGlyphInset, kGlyphSize, kGlyphSize);
        if (look.embossed)
            drawGlyph(p, glyph.translated(0, 1), QColor(255, 255, 255, 194));
        drawGlyph(p, glyph, look.text);
    }

private:
    void drawGlyph(QPainter &p, const QRect &box, const QColor &color) const
    {
        p.save();
        if (m_glyph == Glyph::Minimize) {
            // A bar along the bottom of the glyph's box, two pixels thick.
            p.fillRect(QRect(box.left(), box.bottom() - 1, box.width(), 2), color);
        } else {
            // A cross corner to corner, its ends cut square by the box.
            p.setRenderHint(QPainter::Antialiasing);
            p.setClipRect(box);
            p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::FlatCap));
            const QRectF b = QRectF(box).adjusted(-1, -1, 1, 1);
            p.drawLine(b.topLeft(), b.bottomRight());
            p.drawLine(b.topRight(), b.bottomLeft());
        }
        p.restore();
    }

    const TitleBar *m_bar;
    Glyph m_glyph;
};

TitleBar::TitleBar(QWidget *window)
    : QWidget(window), m_window(window),
      m_minimize(new TitleBarButton(TitleBarButton::Glyph::Minimize, tr("Minimize"), this)),
      m_close(new TitleBarButton(TitleBarButton::Glyph::Close, tr("Close"), this))
{
    setObjectName(QStringLiteral("titleBar"));
    setFont(titleFont());
    setFocusPolicy(Qt::NoFocus);
    connect(m_minimize, &QAbstractButton::clicked, m_window, &QWidget::showMinimized);
    connect(m_close, &QAbstractButton::clicked, m_window, &QWidget::close);
    m_window->installEventFilter(this);
    followWindowWidth();
}

QRect TitleBar::titleRect() const
{
    const QFontMetrics metrics(font());
    const int right = m_minimize->x() - kButtonSpacing;
    const int room = std::max(0, right - kEdgeMargin);
    const int textWidth = std::min(metrics.horizontalAdvance(m_window->windowTitle()), room);
    // Centred on the whole bar as long as that keeps it off the buttons.
    const int left = std::clamp((width() - textWidth) / 2, kEdgeMargin, std::max(kEdgeMargin, right - textWidth));
    return QRect(left, 0, textWidth, kHeight - 1);
}

void TitleBar::followWindowWidth()
{
    setGeometry(0, 0, m_window->width(), kHeight);
    m_close->move(width() - kEdgeMargin - kButtonSize, kButtonTop);
    m_minimize->move(m_close->x() - kButtonSpacing - kButtonSize, kButtonTop);
    raise();
}

bool TitleBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Resize:
            followWindowWidth();
            break;
        case QEvent::WindowTitleChange:
            update(); // painted with the next frame: a SPIN's 153 titles cost one paint
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TitleBar::looksActive() const
{
    return !m_activationKnown || m_window->isActiveWindow();
}

bool TitleBar::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
        const bool before = looksActive();
        m_activationKnown = true;
        // Painted again only when the look changes: a new window's first
        // activation changes nothing, and a frame then would take a second
        // window-sized buffer while the compositor still holds the first.
        if (looksActive() != before) {
            update();
            m_minimize->update();
            m_close->update();
        }
    }
    return QWidget::event(event);
}

void TitleBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const Look &look = looksActive() ? kActive : kInactive;
    const int w = width();
    QLinearGradient gradient(0, 1, 0, kHeight - 1);
    gradient.setColorAt(0, look.top);
    gradient.setColorAt(1, look.bottom);
    p.fillRect(QRect(0, 1, w, kHeight - 2), gradient);
    p.fillRect(QRect(0, 0, w, 1), look.highlight);
    p.fillRect(QRect(0, kHeight - 1, w, 1), look.border);

    const QRect title = titleRect();
    const QFontMetrics metrics(font());
    // The capitals' middle on the bar's middle, above its border.
    const int baseline = (kHeight - 1 + metrics.capHeight()) / 2;
    const QString text = m_window->windowTitle();
    p.setPen(look.text);
    p.drawText(title.left(), baseline,
               metrics.horizontalAdvance(text) <= title.width() ? text
                                                                : metrics.elidedText(text, Qt::ElideRight, title.width()));
}

void TitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressedAt = event->position().toPoint();
    }
    event->accept();
}

void TitleBar::mouseMoveEvent(QMouseEvent *event)
{
    // A drag, not a click: the compositor moves the window from here on.
    if (m_pressed && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - m_pressedAt).manhattanLength() >= QApplication::startDragDistance()) {
        m_pressed = false;
        if (QWindow *handle = m_window->windowHandle())
            handle->startSystemMove();
    }
    event->accept();
}

void TitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    event->accept();
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    // GNOME maximizes on a double click; this window has one size only.
    event->accept();
}

} // namespace sapienta
