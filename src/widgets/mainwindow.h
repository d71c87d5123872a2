#pragma once
// The window as the toolkit sees it: implements WindowView with widgets and
// forwards every Qt event to the window logic as one call. It takes no
// decisions of its own: where the window goes is WindowPlacement's, what it
// does for a screen reader ScreenReaderAccommodation's.

#include "widgets/windowplacement.h"
#include "desktop/eventsound.h"
#include "app/windowcontroller.h"
#include "app/windowview.h"

#include <QApplication>
#include <QMainWindow>

#include <functional>
#include <utility>
#include <vector>

class QAction;
class QMenu;

namespace sapienta {

class PassageLabel;
class PassagePane;
class ScreenReaderAccommodation;
class TitleBar;
class RandomSource;
class PassageWriter;

class MainWindow final : public QMainWindow, public WindowView {
    Q_OBJECT
public:
    MainWindow(RandomSource &random, PassageWriter &savedPassages);

    // Non-zero once a run-time error ended the program (the box was shown).
    int exitCode() const { return m_exitCode; }
    const WindowController &controller() const { return m_controller; }
    PassageLabel *label() const { return m_label; }
    // The bell of a save made just before the end still plays out.
    void finishSounds() { m_sound.finish(); }

    void setVisible(bool visible) override;

    // WindowView
    void setTitle(std::u16string_view title) override;
    void setWindowWidth(float twips) override;
    float windowWidth() const override;
    void setWindowHeight(float twips) override;
    float clientWidth() const override;
    float clientHeight() const override;
    void setLabelWidth(std::int16_t twips) override;
    void setLabelHeight(std::int16_t twips) override;
    void setLabelFontSize(float points) override;
    void setLabelText(std::u16string_view text) override;
    std::u16string labelText() const override;
    void setLabelTextColor(Rgb color) override;
    void setLabelBackColor(Rgb color) override;
    void refreshLabel() override;
    void beep() override;
    void messageBox(std::u16string_view body, std::u16string_view title, MessageIcon icon,
                    const SpokenBox &spoken) override;
    void detailedMessageBox(std::u16string_view body, std::u16string_view title, MessageIcon icon,
                            std::u16string_view details) override;
    void copyToClipboard(std::u16string_view text) override;
    void announce(std::u16string_view text) override;
    void quit() override;

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // The window draws nothing that shows the focus: no repaint when it comes
    // or goes (QWidget's would repaint the menu bar, the only part of the
    // window that its children do not cover).
    void focusInEvent(QFocusEvent *) override {}
    void focusOutEvent(QFocusEvent *) override {}

private slots:
    void drawOnClick();
    void runCommand(Command command);

private:
    void setUpWindow();
    // The pane and the passage label on it.
    void createPassagePane();
    void createMenuBar();
    void createActions();
    void showBox(std::u16string_view body, std::u16string_view title, MessageIcon icon, const SpokenBox &spoken,
                 std::u16string_view details);
    // The passage's context menu, at a screen position; opened from the
    // keyboard, its first item is chosen, as the menu bar's is.
    void showPassageMenu(const QPoint &at, bool byKeyboard);
    // The Display item of the mode the logic has, checked.
    void showDisplayMode();
    QAction *addCommand(const char *objectName, const QString &caption, Command command);
    // Runs one call of the logic; a run-time error is reported and ends the program.
    void forward(const std::function<void()> &call);
    void failWith(const QString &what);
    void endEventLoop(int status);
    // Hides the window at the end, once the window manager has let go of it.
    void hideForGood();
    double twipsPerPixelX() const;
    double twipsPerPixelY() const;
    // The height of the title bar the window draws itself; 0 without one.
    int titleBarHeight() const;
    // The scale changed after the start: the logic sizes the window again.
    void sizeForNewScale();

    WindowController m_controller;
    PassageLabel *m_label = nullptr;
    PassagePane *m_client = nullptr;
    TitleBar *m_titleBar = nullptr; // where no one else draws the title bar
    ScreenReaderAccommodation *m_screenReader = nullptr; // owned by the menu bar
    bool m_closeAfterWait = false; // closed while a clicked command waited
    QMenu *m_passageMenu = nullptr;
    QAction *m_copyPassage = nullptr;
    std::vector<std::pair<DisplayMode, QAction *>> m_modeActions;
    bool m_passageShown = false; // since the last event: read out once it is handled
    int m_exitCode = 0;
    bool m_quitting = false;
    // On the way out (the logic quit, or a run-time error ended the program):
    // no more events reach the logic.
    bool isEnding() const { return m_quitting || m_exitCode != 0; }
    WindowPlacement m_placement;
    float m_labelPoints = 0.0f;
    EventSound m_sound{&QApplication::beep};
};

} // namespace sapienta
