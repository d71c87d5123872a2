#pragma once
// The menu bar's access keys in layouts without Latin letters. Qt finds the
// item of Alt+S ("&Save") by the letter the key types, and under a Russian
// layout the key marked S types "ы": nothing matches. This filter gives such
// keys the letter the same physical key has in the US layout (desktop/keymap.h),
// for Alt+key on the window and for keys to the menu bar once Alt has opened
// it. Latin layouts never get here: Qt matches their letters itself.

#include <QObject>

class QAction;
class QMenuBar;

namespace sapienta {

class LayoutAccessKeys final : public QObject {
public:
    // Watches the menu bar and the window that holds it; owned by the menu bar.
    explicit LayoutAccessKeys(QMenuBar *menuBar);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *itemFor(char letter) const;

    QMenuBar *m_menuBar;
};

} // namespace sapienta
