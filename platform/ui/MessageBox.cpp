#include "platform/ui/MessageBox.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <cmath>

#include "platform/ui/Placement.h"

namespace ui {

namespace {

QStyle::StandardPixmap iconOf(MessageBox::Kind kind) {
    switch (kind) {
        case MessageBox::Kind::Error:
            return QStyle::SP_MessageBoxCritical;
        case MessageBox::Kind::Question:
            return QStyle::SP_MessageBoxQuestion;
        default:
            return QStyle::SP_MessageBoxInformation;
    }
}

}  // namespace

MessageBox::MessageBox(Kind kind, const QString& text, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("MessageBox"));
    // Above the stay-on-top windows too: a box hidden under one would hold the program.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    icon_ = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon_->setPixmap(style()->standardIcon(iconOf(kind), nullptr, this).pixmap(iconSize));
    icon_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    // Messages come from the server and the data: read as they are, never as markup. A text
    // view rather than a label: it wraps a word longer than the line and scrolls a tall text.
    text_ = new QTextEdit(this);
    text_->setObjectName(QStringLiteral("text"));
    text_->setReadOnly(true);
    text_->setAcceptRichText(false);
    text_->setPlainText(text);
    text_->setFrameShape(QFrame::NoFrame);
    text_->document()->setDocumentMargin(0);
    text_->setLineWrapMode(QTextEdit::WidgetWidth);
    text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPalette p = text_->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Window));
    text_->setPalette(p);

    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QDialogButtonBox::Ok);
    ok_->setObjectName(QStringLiteral("ok"));
    if (kind == Kind::Question) {
        cancel_ = buttons->addButton(QDialogButtonBox::Cancel);
        cancel_->setObjectName(QStringLiteral("cancel"));
    }
    ok_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->setHorizontalSpacing(12);
    grid->addWidget(icon_, 0, 0);
    grid->addWidget(text_, 0, 1);
    grid->addWidget(buttons, 1, 0, 1, 2);

    fitText();
    ok_->setFocus();
    keepInsideScreenWhenFramed(this);
}

void MessageBox::fitText() {
    const QRect area = availableArea(this);
    const QSize most = largestClientSize(this);
    // What the box takes beside its text, measured with the text at no size at all.
    text_->setFixedSize(0, 0);
    layout()->invalidate();
    layout()->activate();
    const QSize around = layout()->totalSizeHint();
    const int scrollBar = text_->verticalScrollBar()->sizeHint().width();

    // Lines wrap at a readable measure (half the screen), or where the screen ends.
    const int wrapAt =
        qMax(1, qMin(qMax(500, area.width() / 2), most.width() - around.width() - scrollBar));
    QTextDocument* doc = text_->document();
    doc->setTextWidth(wrapAt);
    const int width = qMin(wrapAt, int(std::ceil(doc->idealWidth())) + 1);
    doc->setTextWidth(width);
    const int height = int(std::ceil(doc->size().height()));

    const int tallest = qMax(1, most.height() - around.height());
    if (height <= tallest) {
        text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        text_->setFixedSize(width, height);
    } else {
        // Too tall for the screen: the text scrolls, its lines wrapped as they were.
        text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        text_->setFixedSize(width + scrollBar, tallest);
    }
    layout()->invalidate();
    layout()->activate();
}

void MessageBox::showEvent(QShowEvent* event) {
    // Measured again on the screen the box opens on, with the frame known by now.
    if (!event->spontaneous()) fitText();
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    keepInsideScreen(this);
}

}  // namespace ui
