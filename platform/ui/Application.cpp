#include "platform/ui/Application.h"

#include "platform/ui/ErrorBox.h"

namespace ui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    QString message;
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        message = errorMessage(std::current_exception());
    }
    try {
        showErrorBox(message);
    } catch (...) {
    }
    return false;
}

}  // namespace ui
