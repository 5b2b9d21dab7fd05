#include "platform/ui/Form.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>

#include "platform/ui/ErrorBox.h"
#include "platform/ui/Modal.h"
#include "platform/ui/Placement.h"

namespace ui {

Form::Form(const QString& name, QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(name);
    setWindowTitle(name);
    keepInsideScreenWhenFramed(this);
}

void Form::setStayOnTop(bool on) {
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible) show();  // changing a window flag hides the window
}

bool Form::stayOnTop() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

void Form::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Restoring from the task bar is the system's doing, not a show by the program.
    if (event->spontaneous()) return;
    guard([this] { FormShow(); });
    // After the show handler, which may have widened the window for its grid.
    keepInsideScreen(this);
}

void Form::closeEvent(QCloseEvent* event) {
    guard([this] { FormClose(); });
    event->accept();
}

void Form::setDefaultButton(QPushButton* button) {
    if (defaultButton_) defaultButton_->setDefault(false);
    defaultButton_ = button;
    // A default button takes Enter itself while it has the focus.
    if (button) button->setDefault(true);
}

QPushButton* Form::defaultButton() const { return defaultButton_.data(); }

void Form::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier) return QWidget::keyPressEvent(event);
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // Here only when no control took it: a plain window's push buttons leave Enter to it.
            auto* focused = qobject_cast<QPushButton*>(focusWidget());
            QPushButton* target = focused ? focused : defaultButton_.data();
            if (target && target->isVisible() && target->isEnabled()) {
                target->click();
                return;
            }
            break;
        }
        case Qt::Key_Escape:
            if (escape_ == EscapeKey::Closes ||
                (escape_ == EscapeKey::ClosesWhenModal && isShownModally(this))) {
                close();
                return;
            }
            break;
        default:
            break;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace ui
