#pragma once
// The window as the toolkit sees it: implements WindowView with widgets and
// forwards every Qt event to the window logic as one call. It takes no
// decisions of its own.

#include "app/windowcontroller.h"
#include "app/windowview.h"
#include "qt/eventsound.h"

#include <QMainWindow>

#include <functional>

class QAction;

namespace sapienta {

class PassageLabel;
class RandomSource;
class PassageWriter;

class MainWindow final : public QMainWindow, public WindowView {
    Q_OBJECT
public:
    MainWindow(RandomSource &random, PassageWriter &savedQuotes);

    // Non-zero once a run-time error ended the program (the box was shown).
    int exitCode() const { return m_exitCode; }
    const WindowController &controller() const { return m_controller; }
    PassageLabel *label() const { return m_label; }

    // WindowView
    void setTitle(std::u16string_view title) override;
    std::u16string title() const override;
    void setWindowWidth(float twips) override;
    float windowWidth() const override;
    void setWindowHeight(float twips) override;
    float windowHeight() const override;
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
    void messageBox(std::u16string_view body, std::u16string_view title,
                    MessageIcon icon) override;
    void quit() override;

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void drawOnClick();
    void runCommand(Command command);

private:
    void createActions();
    QAction *addCommand(const char *objectName, const QString &caption, Command command);
    // Runs one call of the logic; a run-time error is reported and ends the program.
    void forward(const std::function<void()> &call);
    void failWith(const QString &what);
    void endEventLoop(int status);
    double twipsPerPixelX() const;
    double twipsPerPixelY() const;

    WindowController m_controller;
    PassageLabel *m_label = nullptr;
    QWidget *m_client = nullptr;
    int m_exitCode = 0;
    bool m_quitting = false;
    EventSound m_sound;
};

} // namespace sapienta
