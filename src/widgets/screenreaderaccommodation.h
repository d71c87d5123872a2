#pragma once
// What the window does for a screen reader beyond what the toolkit does:
// a box opened by a click on the menu bar waits until the screen reader has
// taken in the click, the window is named by the program, a passage
// drawn again is announced again, and the window is never the focus itself.

#include "app/windowcontroller.h"

#include <QObject>
#include <QString>

class QEventLoop;
class QLabel;
class QMenuBar;
class QWidget;

namespace sapienta {

class PassagePane;

class ScreenReaderAccommodation final : public QObject {
public:
    // Watches the menu bar for clicks; owned by it.
    explicit ScreenReaderAccommodation(QMenuBar *menuBar);

    // Where `command` was chosen by a click on the menu bar and a screen
    // reader runs, waits a moment before it runs; true if it waited. The
    // user's keys and clicks wait behind it, as behind a series.
    bool waitAfterClick(Command command);
    // Whether that wait is under way; ends it at once (the window closes).
    bool waiting() const { return m_wait != nullptr; }
    void endWait();

    // A screen reader hears the passage from the pane.
    static void passageShown(PassagePane &pane, const QString &shown);
    // QLabel announces a new text to screen readers by itself, but not one
    // equal to the last: a draw that lands on the same passage is still news.
    static void sameTextShown(QLabel &label);
    // The main window's accessible object, which is never the focus: made
    // for it from now on.
    static void installWindowObject();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_clickOnMenuBar = false; // while the menu bar handles a mouse release
    QEventLoop *m_wait = nullptr;  // while a command waits after its click
};

} // namespace sapienta
