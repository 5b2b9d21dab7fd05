#pragma once
// The program's window: a top-level widget named after its instance, whose caption is that name.
// FormShow runs each time the window is shown by the program, FormClose when it is closed; both
// inside the guard. Closing a window only hides it (the main window's closing ends the program,
// see the program block). A window shown keeps inside the screen's available area (Placement.h).
//
// Keys of a dialog: Enter that no control takes presses the focused push button, or else the
// window's default button; Escape that no control takes closes the window as its close box does,
// when the window asks for it (a closed modal window ends with Cancel).

#include <QPointer>
#include <QWidget>

class QPushButton;

namespace ui {

class Form : public QWidget {
    Q_OBJECT
  public:
    // name: the instance name, used as object name and caption.
    explicit Form(const QString& name, QWidget* parent = nullptr);

    // The size of the client area.
    void setClientSize(int width, int height) { resize(width, height); }
    // Keeps the window above the others (stay-on-top style).
    void setStayOnTop(bool on);
    bool stayOnTop() const;

    // The button Enter presses when the focus is on no push button (only while it is shown and
    // enabled). Also drawn as the default.
    void setDefaultButton(QPushButton* button);
    QPushButton* defaultButton() const;

    enum class EscapeKey { Ignored, Closes, ClosesWhenModal };
    void setEscapeKey(EscapeKey escape) { escape_ = escape; }
    EscapeKey escapeKey() const { return escape_; }

  protected:
    virtual void FormShow() {}
    virtual void FormClose() {}

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QPointer<QPushButton> defaultButton_;
    EscapeKey escape_ = EscapeKey::Ignored;
};

// Gives a child its component name (what tests and the filter dialog's caller key find it by).
template <typename W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

}  // namespace ui
