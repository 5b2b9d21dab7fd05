#pragma once
// The desktop's message box: an icon, the text and its buttons (OK, or OK and Cancel). The text
// is plain text, wrapped to a readable width; a text taller than the screen leaves scrolls inside
// the box, so the box never grows past the screen's available area and its buttons stay in view.
// It opens above every other window of the program, stay-on-top windows included.

#include <QDialog>

class QLabel;
class QPushButton;
class QTextEdit;

namespace ui {

class MessageBox : public QDialog {
    Q_OBJECT
  public:
    enum class Kind { Error, Information, Question };

    // A Question has OK and Cancel, the others OK alone; OK is the default button.
    MessageBox(Kind kind, const QString& text, QWidget* parent = nullptr);

    QTextEdit* textView() const { return text_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }  // null unless a Question

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void fitText();

    QLabel* icon_;
    QTextEdit* text_;
    QPushButton* ok_;
    QPushButton* cancel_ = nullptr;
};

}  // namespace ui
