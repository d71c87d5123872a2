#pragma once
// The label that shows the passage and turns a left click on it into a
// draw, as a button would: press and release both on the label.

#include <QLabel>

namespace sapienta {

// The label covers the client area; a click anywhere on it is a draw.
class PassageLabel : public QLabel {
    Q_OBJECT
public:
    explicit PassageLabel(QWidget *parent);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
};

} // namespace sapienta
