#include "platform/ui/Style.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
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
    // Only the active and inactive text turn tomato: a disabled button must keep its own greyed
    // text, or after one press it would look enabled.
    static constexpr QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive};
    QObject::connect(button, &QAbstractButton::pressed, button, [button] {
        QPalette p = button->palette();
        QVariantList before;
        for (QPalette::ColorGroup g : kGroups) {
            before << p.color(g, QPalette::ButtonText);
            p.setColor(g, QPalette::ButtonText, tomato());
        }
        button->setProperty("wkTextBeforePress", before);
        button->setPalette(p);
    });
    QObject::connect(button, &QAbstractButton::released, button, [button] {
        const QVariantList before = button->property("wkTextBeforePress").toList();
        if (before.size() != 2) return;
        QPalette p = button->palette();
        for (int i = 0; i < 2; ++i)
            p.setColor(kGroups[i], QPalette::ButtonText, before[i].value<QColor>());
        button->setPalette(p);
    });
}

void plainText(QLabel* label) { label->setTextFormat(Qt::PlainText); }

int lineEditWidthFor(const QLineEdit* edit, const QString& text) {
    // A line edit sizes itself for 17 average characters; what is left is its frame, margins
    // and any action icons.
    const QFontMetrics fm = edit->fontMetrics();
    const int frame =
        edit->QLineEdit::sizeHint().width() - 17 * fm.horizontalAdvance(QLatin1Char('x'));
    return frame + fm.horizontalAdvance(text) + 2;
}

void holdText(QLineEdit* edit, const QString& text) {
    edit->setMinimumWidth(lineEditWidthFor(edit, text));
}

}  // namespace ui::style
