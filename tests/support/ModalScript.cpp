/*
 * Answers the program's modal requests from queues filled beforehand, first in first out, and
 * appends every box, dialog and window shown to one record that tests read back by kind. An
 * unexpected request, a window of another name, or an answer left unused becomes a non-fatal test
 * failure, so a wrong script fails the test instead of waiting.
 */
#include "tests/support/ModalScript.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>

namespace testsupport {

// The runner in place at construction is kept so the destructor can put it back; scripts destroyed
// in reverse order of creation each restore the one before.
ModalScript::ModalScript() : previous_(ui::modalRunner()) { ui::setModalRunner(this); }

// The previous runner is restored before the leftovers are reported, and each kind of leftover is
// one failure; two confirmations queued but never asked give "2 confirmation(s) never asked".
ModalScript::~ModalScript() {
    ui::setModalRunner(previous_);
    for (const WindowAnswer& w : windows_)
        ADD_FAILURE() << "modal window " << w.name.toStdString() << " was never shown";
    if (!confirms_.empty()) ADD_FAILURE() << confirms_.size() << " confirmation(s) never asked";
    if (!saves_.empty()) ADD_FAILURE() << saves_.size() << " save dialog(s) never shown";
}

void ModalScript::onModal(const QString& name, WindowStep step) {
    windows_.push_back({name, std::move(step)});
}

void ModalScript::answerModal(const QString& name, ui::ModalResult result) {
    onModal(name, [result](QWidget*) { return result; });
}

void ModalScript::answerConfirm(bool ok) { confirms_.push_back(ok); }

void ModalScript::answerSave(const QString& path) { saves_.push_back(path); }

QStringList ModalScript::texts(Kind kind) const {
    QStringList out;
    for (const Shown& s : shown_)
        if (s.kind == kind) out << s.text;
    return out;
}

ui::ModalResult ModalScript::showModal(QWidget* window) {
    const QString name = window->objectName();
    shown_.append({Kind::Window, name});
    // The step may destroy the window, so it is watched through a QPointer and nothing touches it
    // once it is gone.
    QPointer<QWidget> w(window);
    ui::beginModal(window);
    window->show();
    ui::ModalResult result = ui::ModalResult::None;
    if (windows_.empty()) {
        ADD_FAILURE() << "unexpected modal window " << name.toStdString();
    } else {
        WindowAnswer answer = std::move(windows_.front());
        windows_.pop_front();
        // The answer is taken off the queue even when the name differs, so the answers after it
        // stay matched to the windows after it.
        EXPECT_EQ(answer.name.toStdString(), name.toStdString()) << "another modal window";
        if (w) result = answer.step(window);
    }
    // A destroyed window has no result of its own: None becomes Cancel, and any other result from
    // the step is kept.
    if (!w) return result == ui::ModalResult::None ? ui::ModalResult::Cancel : result;
    // The step's own result wins over the buttons' one: a step returning Ok for a window closed by
    // its Cancel button gives Ok.
    const ui::ModalResult own = ui::endModal(window);
    if (window->isVisible()) window->hide();
    return result == ui::ModalResult::None ? own : result;
}

void ModalScript::errorBox(const QString& text) { shown_.append({Kind::Error, text}); }

void ModalScript::messageBox(const QString& text) { shown_.append({Kind::Message, text}); }

bool ModalScript::confirm(const QString& text) {
    shown_.append({Kind::Confirm, text});
    if (confirms_.empty()) {
        ADD_FAILURE() << "unexpected confirmation: " << text.toStdString();
        // Without a queued answer a confirmation is refused, so the code under test takes its "no"
        // path.
        return false;
    }
    const bool ok = confirms_.front();
    confirms_.pop_front();
    return ok;
}

QString ModalScript::saveFileName(const ui::SaveDialogRequest& request) {
    shown_.append({Kind::Save, request.caption});
    // The request is kept even when no path is queued, so a test can still inspect what was asked.
    saveRequests_.append(request);
    if (saves_.empty()) {
        ADD_FAILURE() << "unexpected save dialog";
        return QString();
    }
    const QString path = saves_.front();
    saves_.pop_front();
    return path;
}

}  // namespace testsupport
