#include "platform/ui/Form.h"

#include <QCloseEvent>
#include <QShowEvent>

#include "platform/ui/ErrorBox.h"

namespace ui {

Form::Form(const QString& name, QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(name);
    setWindowTitle(name);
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
    if (!event->spontaneous()) guard([this] { FormShow(); });
}

void Form::closeEvent(QCloseEvent* event) {
    guard([this] { FormClose(); });
    event->accept();
}

}  // namespace ui
