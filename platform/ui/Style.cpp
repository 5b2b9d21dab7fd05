#include "platform/ui/Style.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QPalette>
#include <QWidget>

namespace ui::style {

QColor tomato() { return QColor(0xFF, 0x63, 0x47); }

void tomatoText(QWidget* label) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, tomato());
    p.setColor(QPalette::Text, tomato());
    label->setPalette(p);
}

void caption(QWidget* label, int pixelSize) {
    tomatoText(label);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    label->setFont(f);
}

void bold(QWidget* label) {
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
}

void tomatoCaption(QGroupBox* box) {
    // A palette would colour the box's children too; the style sheet reaches the title only.
    box->setStyleSheet(QStringLiteral("QGroupBox::title { color: #ff6347; }"));
}

void tomatoWhilePressed(QAbstractButton* button) {
    QObject::connect(button, &QAbstractButton::pressed, button, [button] {
        QPalette p = button->palette();
        button->setProperty("wkTextBeforePress", p.color(QPalette::ButtonText));
        p.setColor(QPalette::ButtonText, tomato());
        button->setPalette(p);
    });
    QObject::connect(button, &QAbstractButton::released, button, [button] {
        const QVariant before = button->property("wkTextBeforePress");
        if (!before.isValid()) return;
        QPalette p = button->palette();
        p.setColor(QPalette::ButtonText, before.value<QColor>());
        button->setPalette(p);
    });
}

}  // namespace ui::style
