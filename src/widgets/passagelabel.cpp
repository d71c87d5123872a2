#include "widgets/passagelabel.h"

#include <QFont>
#include <QMouseEvent>

namespace sapienta {

PassageLabel::PassageLabel(QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("passageLabel"));
    // No fixed accessible name: a screen reader then reads the passage itself
    // as the label's name.
    setAccessibleDescription(QStringLiteral("Passage"));
    setFocusPolicy(Qt::NoFocus);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setAutoFillBackground(true);
    QFont font(QStringLiteral("Arial"), 36, QFont::Bold);
    setFont(font);
}

void PassageLabel::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void PassageLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // A click is a press and a release on the label, as with a button.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}

} // namespace sapienta
