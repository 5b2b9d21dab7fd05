#pragma once
// A modal runner for tests: it answers every modal window, confirmation and save dialog from a
// script written beforehand and records every box shown, so no test ever waits for a person.
// Creating a ModalScript installs it; destroying it puts the previous runner back and reports
// answers that were never asked for.

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

#include "platform/ui/Modal.h"

namespace testsupport {

class ModalScript : public ui::ModalRunner {
  public:
    // What a modal window does while it is shown: the window is shown (so its show handler has
    // run); the step may fill its fields and click its buttons. Its return value is the modal
    // result; None takes the result the window got from its buttons (Cancel when none).
    using WindowStep = std::function<ui::ModalResult(QWidget* window)>;

    ModalScript();
    ~ModalScript() override;
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    // The next modal window must be the one named name (its object name).
    void onModal(const QString& name, WindowStep step);
    void answerModal(const QString& name, ui::ModalResult result);
    void answerConfirm(bool ok);
    void answerSave(const QString& path);  // empty: the operator cancels

    enum class Kind { Error, Message, Confirm, Save, Window };
    struct Shown {
        Kind kind;
        QString text;  // the box's text, the dialog's caption, or the window's name
    };
    const QList<Shown>& shown() const { return shown_; }
    QStringList texts(Kind kind) const;
    QStringList errors() const { return texts(Kind::Error); }
    QStringList messages() const { return texts(Kind::Message); }
    QStringList windows() const { return texts(Kind::Window); }
    void clearShown() { shown_.clear(); }

    ui::ModalResult showModal(QWidget* window) override;
    void errorBox(const QString& text) override;
    void messageBox(const QString& text) override;
    bool confirm(const QString& text) override;
    QString saveFileName(const ui::SaveDialogRequest& request) override;

    // The save dialog requests seen, in order.
    const QList<ui::SaveDialogRequest>& saveRequests() const { return saveRequests_; }

  private:
    struct WindowAnswer {
        QString name;
        WindowStep step;
    };
    ui::ModalRunner* previous_;
    std::deque<WindowAnswer> windows_;
    std::deque<bool> confirms_;
    std::deque<QString> saves_;
    QList<Shown> shown_;
    QList<ui::SaveDialogRequest> saveRequests_;
};

}  // namespace testsupport
