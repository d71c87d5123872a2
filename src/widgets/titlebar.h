#pragma once
// The window's title bar where the compositor draws none (GNOME's mutter and
// weston on Wayland), in the style of GNOME's own windows there (Adwaita, as
// GTK draws a window's default title bar): 37 pixels high, the title bold
// and centred, round minimize and close buttons, a lighter flat look while
// another window is active (a new window counts as active until told). No
// maximize: the window has a fixed size. A drag moves the window (the
// compositor's own move); a double click does nothing.
//
// It stands at the top of its window, which keeps the room free for it
// (its contents margins); it follows the window's title and activation.

#include <QWidget>

namespace sapienta {

class TitleBarButton;

class TitleBar final : public QWidget {
    Q_OBJECT
public:
    // GNOME's height, in the toolkit's logical pixels, at every scale.
    static constexpr int kHeight = 37;

    // A bar across the top of `window`, which must be a top-level widget.
    explicit TitleBar(QWidget *window);

    // Where the title is drawn, in the bar's coordinates.
    QRect titleRect() const;
    // The active look: the window is the active one, or has not been told
    // yet (a new window is, on GNOME).
    bool looksActive() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void followWindowWidth();

    QWidget *m_window;
    TitleBarButton *m_minimize;
    TitleBarButton *m_close;
    QPoint m_pressedAt;
    bool m_pressed = false;
    bool m_activationKnown = false;
};

} // namespace sapienta
