#include "widgets/passagepane.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QTimer>

namespace sapienta {

namespace {

// How long a notification's object outlives its announcement.
constexpr int kNoticeKeptMs = 5000;

// An accessible object with no widget of its own: the passage as the screen
// reader's focus, or a notification. It lies in the pane's place.
class SpokenObject final : public QAccessibleInterface {
public:
    enum class Kind { Passage, Notice };

    SpokenObject(PassagePane *pane, Kind kind, QString text)
        : m_pane(pane), m_kind(kind), m_text(std::move(text))
    {
    }

    bool isValid() const override { return !m_pane.isNull(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_pane ? m_pane->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return m_pane ? QAccessible::queryAccessibleInterface(m_pane.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? m_text : QString(); }
    void setText(QAccessible::Text, const QString &) override {}
    // Nowhere on screen, the passage too. The label shows it there, and
    // flat review reads it from the label; placed over the pane, it would be
    // read a second time. And a screen reader takes two objects of the same
    // name and role in the same place for one: a second window that shows
    // the same passage would be announced with nothing.
    QRect rect() const override { return {}; }
    // A filler reads as its text alone: Orca adds no role word after the
    // passage, as it would ("read only", "section") for the other roles.
    QAccessible::Role role() const override
    {
        return m_kind == Kind::Passage ? QAccessible::Client : QAccessible::Notification;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.readOnly = true;
        if (m_kind == Kind::Passage) {
            s.focusable = true;
            s.focused = true;
        }
        return s;
    }

private:
    QPointer<PassagePane> m_pane;
    Kind m_kind;
    QString m_text;
};

// The pane as a plain widget would be, with the spoken objects after its
// children, so that each has a parent and a place among its siblings.
class PassagePaneAccessible final : public QAccessibleWidget {
public:
    explicit PassagePaneAccessible(PassagePane *pane) : QAccessibleWidget(pane, QAccessible::Client) {}

    int childCount() const override
    {
        return QAccessibleWidget::childCount() + static_cast<int>(spoken().size());
    }
    QAccessibleInterface *child(int index) const override
    {
        const int widgets = QAccessibleWidget::childCount();
        if (index < widgets)
            return QAccessibleWidget::child(index);
        const QList<QAccessibleInterface *> objects = spoken();
        return index - widgets < objects.size() ? objects.at(index - widgets) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const qsizetype i = spoken().indexOf(const_cast<QAccessibleInterface *>(child));
        return i >= 0 ? QAccessibleWidget::childCount() + static_cast<int>(i)
                      : QAccessibleWidget::indexOfChild(child);
    }

private:
    QList<QAccessibleInterface *> spoken() const
    {
        return static_cast<PassagePane *>(widget())->spokenObjects();
    }
};

QAccessibleInterface *paneFactory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("sapienta::PassagePane"))
        return new PassagePaneAccessible(static_cast<PassagePane *>(object));
    return nullptr;
}

} // namespace

PassagePane::PassagePane(QWidget *parent) : QWidget(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(paneFactory);
        return true;
    }();
    static_cast<void>(installed);
    QAccessible::installActivationObserver(this);
}

PassagePane::~PassagePane()
{
    QAccessible::removeActivationObserver(this);
    for (const QAccessible::Id id : QList<QAccessible::Id>{m_passage} + m_notices)
        if (id != 0)
            QAccessible::deleteAccessibleInterface(id);
}

QList<QAccessibleInterface *> PassagePane::spokenObjects() const
{
    QList<QAccessibleInterface *> objects;
    for (const QAccessible::Id id : QList<QAccessible::Id>{m_passage} + m_notices)
        if (QAccessibleInterface *object = id != 0 ? QAccessible::accessibleInterface(id) : nullptr)
            objects << object;
    return objects;
}

void PassagePane::passageShown(const QString &text)
{
    m_text = text;
    m_unread = true;
    if (window()->isActiveWindow())
        focusPassage();
}

void PassagePane::accessibilityActiveChanged(bool active)
{
    if (!active)
        return;
    if (window()->isActiveWindow())
        focusPassage();
    else if (m_passage == 0)
        replace(m_passage, new SpokenObject(this, SpokenObject::Kind::Passage, m_text));
}

void PassagePane::windowFocused()
{
    focusPassage();
}

void PassagePane::focusPassage()
{
    if (!QAccessible::isActive())
        return;
    // A new object for a new passage, the same text shown again included:
    // Orca reads an object when the focus comes to it, not when it changes.
    if (m_unread || m_passage == 0)
        replace(m_passage, new SpokenObject(this, SpokenObject::Kind::Passage, m_text));
    m_unread = false;
    QAccessibleEvent focus(QAccessible::accessibleInterface(m_passage), QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}

void PassagePane::announce(const QString &text)
{
    if (!QAccessible::isActive())
        return;
    auto *notice = new SpokenObject(this, SpokenObject::Kind::Notice, text);
    QAccessible::Id id = 0;
    replace(id, notice);
    m_notices << id;
    QAccessibleEvent shown(notice, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    // Kept a while, not replaced by the next: the screen reader asks for a
    // notification's words when it gets to it, which after a quick run of
    // saves is later than the next one; gone by then, it is read as an
    // empty "notification".
    QTimer::singleShot(kNoticeKeptMs, this, [this, id] {
        m_notices.removeOne(id);
        QAccessible::Id slot = id;
        retire(slot);
    });
}

void PassagePane::retire(QAccessible::Id &slot)
{
    if (slot == 0)
        return;
    if (QAccessibleInterface *old = QAccessible::accessibleInterface(slot)) {
        QAccessibleEvent gone(old, QAccessible::ObjectDestroyed);
        QAccessible::updateAccessibility(&gone);
    }
    QAccessible::deleteAccessibleInterface(slot);
    slot = 0;
}

void PassagePane::replace(QAccessible::Id &slot, QAccessibleInterface *object)
{
    retire(slot);
    slot = QAccessible::registerAccessibleInterface(object);
    QAccessibleEvent created(object, QAccessible::ObjectCreated);
    QAccessible::updateAccessibility(&created);
}

} // namespace sapienta
