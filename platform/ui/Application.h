#pragma once
// The application object: QApplication with a last net under the guard. An error that escapes
// an event handler which was not wired through the guard is caught here and shown in the error
// box, so it never crosses Qt's event loop. Delivering an event from the event loop is also the
// outer bound of an operator's action (ActionScope).

#include <QApplication>

namespace ui {

class Application : public QApplication {
    Q_OBJECT
  public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace ui
