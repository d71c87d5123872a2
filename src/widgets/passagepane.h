#pragma once
// The area under the menu bar that holds the passage label, and what a screen
// reader finds there besides the label.
//
// Orca 43 drops name changes of labels, and Qt 6.4 sends a name change without
// the new name, so neither reaches a blind user. What Orca does present is a
// focus that lands on a new object: each passage shown gets a fresh accessible
// object that reads it, and the screen reader's focus is moved there. The real
// keyboard focus stays with the window, so keys behave as before, and nothing
// changes on screen. Words the window does not show (where a save went) go out
// as a notification, which Orca speaks when it appears.

#include <QAccessible>
#include <QList>
#include <QString>
#include <QWidget>

namespace sapienta {

class PassagePane : public QWidget, private QAccessible::ActivationObserver {
    Q_OBJECT
public:
    explicit PassagePane(QWidget *parent);
    ~PassagePane() override;

    // A passage is now on screen: read it out at once if the window is
    // active, else when it gets the focus.
    void passageShown(const QString &text);
    // The window has the focus again (start-up, a message box or the menu
    // closed): the screen reader returns to the passage.
    void windowFocused();
    // Spoken once, shown nowhere.
    void announce(const QString &text);

    // The objects the pane's accessible lists after its widgets.
    QList<QAccessibleInterface *> spokenObjects() const;

private:
    // A screen reader started while the window is open finds the passage
    // as the focus, as if it had been there from the start.
    void accessibilityActiveChanged(bool active) override;
    void replace(QAccessible::Id &slot, QAccessibleInterface *object);
    void retire(QAccessible::Id &slot);
    void focusPassage();

    QString m_text;
    bool m_unread = false;
    QAccessible::Id m_passage = 0;
    QList<QAccessible::Id> m_notices; // the latest last
};

} // namespace sapienta
