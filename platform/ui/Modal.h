#pragma once
// The modal runner: every modal window, message box, confirmation and save dialog of the program
// is shown through one replaceable object, so tests answer them from a script and never wait for
// a person.

#include <QString>
#include <functional>

class QAbstractButton;
class QWidget;

namespace ui {

// How a modal window ended. A window closed by its close box, or hidden without a result, ends
// with Cancel.
enum class ModalResult { None = 0, Ok = 1, Cancel = 2, Yes = 6, No = 7 };

struct SaveDialogRequest {
    QString caption;
    QString filter;      // e.g. "*.csv"
    QString fileName;    // proposed name
    QString initialDir;  // folder shown first
};

class ModalRunner {
  public:
    virtual ~ModalRunner() = default;
    // Shows window modally and returns once it is hidden again, with its modal result.
    virtual ModalResult showModal(QWidget* window) = 0;
    // The error box: an error-type box with the text and one OK button.
    virtual void errorBox(const QString& text) = 0;
    // An information box with the text and one OK button.
    virtual void messageBox(const QString& text) = 0;
    // A question with OK and Cancel; true on OK.
    virtual bool confirm(const QString& text) = 0;
    // The save dialog; the chosen path, or empty text when the operator cancelled. It asks no
    // question about an existing file and adds no extension.
    virtual QString saveFileName(const SaveDialogRequest& request) = 0;
};

// What shows modal windows: the runner in use, with the running command's busy state paused
// while the window waits for the operator (Busy.h).
ModalRunner& modal();
// The runner in use (null: the desktop's own); setModalRunner(nullptr) restores the desktop's.
ModalRunner* modalRunner();
void setModalRunner(ModalRunner* runner);

// Shows window modally and, when it closes, calls resultProc with its modal result.
void showModal(QWidget* window, const std::function<void(ModalResult)>& resultProc = {});

inline void showMessage(const QString& text) { modal().messageBox(text); }

// The modal result of a window (a top-level widget). Setting a result other than None on a
// window that is shown modally closes it; on any other window it is only remembered.
void setModalResult(QWidget* window, ModalResult result);
ModalResult modalResult(const QWidget* window);

// Pressing button gives its window this modal result, after the button's click handler (when
// one is wired with onClick) has run without an error.
void setButtonModalResult(QAbstractButton* button, ModalResult result);
ModalResult buttonModalResult(const QAbstractButton* button);

// For runners: marks window as shown modally (or no longer) and clears its result on entry.
void beginModal(QWidget* window);
ModalResult endModal(QWidget* window);  // the result; None becomes Cancel
bool isShownModally(const QWidget* window);

// Applies button's modal result to its window (used by onClick and setButtonModalResult).
void applyButtonModalResult(QAbstractButton* button);
// Marks button as having a click handler wired by onClick, which then applies its result.
void setButtonHasClickHandler(QAbstractButton* button);

}  // namespace ui
