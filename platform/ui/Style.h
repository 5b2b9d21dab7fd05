#pragma once
// The few looks the windows share: tomato-red captions of a given size, bold labels, group boxes
// with a tomato caption, buttons whose text turns tomato while pressed.

#include <QColor>

class QAbstractButton;
class QGroupBox;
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

}  // namespace ui::style
