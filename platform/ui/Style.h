#pragma once
// The few looks the windows share: tomato-red captions of a given size, bold labels, group boxes
// with a tomato caption, buttons whose text turns tomato while pressed.

#include <QColor>

class QAbstractButton;
class QGroupBox;
class QLineEdit;
class QLabel;
class QWidget;

namespace ui::style {

QColor tomato();  // #FF6347

// Tomato-red text of the given size in pixels (the size of the title labels).
void caption(QWidget* label, int pixelSize);
// Tomato-red text, size unchanged.
void tomatoText(QWidget* label);
void bold(QWidget* label);
// A group box whose caption (not its contents) is tomato red.
void tomatoCaption(QGroupBox* box);
// The button's text turns tomato while the button is held down.
void tomatoWhilePressed(QAbstractButton* button);
// A label that shows data (a name, a message, a status): its text is drawn as typed, never read
// as rich text.
void plainText(QLabel* label);
// The box never gets narrower than what showing text whole takes (its prompt, say): a squeezed
// layout must not cut it to "N...".
void holdText(QLineEdit* edit, const QString& text);
// The width a line edit needs to show text whole, frame and margins included.
int lineEditWidthFor(const QLineEdit* edit, const QString& text);

}  // namespace ui::style
