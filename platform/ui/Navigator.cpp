/*
 * Builds a strip of tool buttons, one per NavButton, and routes every click through run(), which
 * first ends the dataset's open cell or field edits, then calls the matching dataset action inside
 * guard, then refreshes which buttons are enabled. updateButtons derives each button's enabled
 * state from the dataset's open state, edit state, read-only flag, row count and current row;
 * setDataset wires it to the dataset's reset, current-row and state signals. ds_ is a QPointer, so
 * a destroyed dataset reads as null and every button is then disabled.
 */
#include "platform/ui/Navigator.h"

#include <QHBoxLayout>
#include <QToolButton>

#include "platform/ui/ErrorBox.h"
#include "platform/ui/Modal.h"
#include "platform/ui/OpenEdits.h"

namespace ui {

namespace {

// The object name lets windows and tests find a button; text is UTF-8 and drawn as the button's
// face; tip becomes its tooltip.
struct ButtonLook {
    const char* name;
    const char* text;
    const char* tip;
};

// Indexed by NavButton.
const ButtonLook kLooks[] = {
    {"First", "|\u25C0", "First record"}, {"Prior", "\u25C0", "Prior record"},
    {"Next", "\u25B6", "Next record"},    {"Last", "\u25B6|", "Last record"},
    {"Insert", "+", "Insert record"},     {"Delete", "\u2212", "Delete record"},
    {"Edit", "\u25B2", "Edit record"},    {"Post", "\u2714", "Post edit"},
    {"Cancel", "\u2716", "Cancel edit"},  {"Refresh", "\u21BB", "Refresh data"},
};

}  // namespace

Navigator::Navigator(QWidget* parent) : Navigator(nullptr, parent) {}

Navigator::Navigator(db::Dataset* dataset, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    // allButtons lists the buttons in enum order, so each button lands in buttons_ at its enum
    // value, the index both kLooks and button() rely on.
    for (NavButton b : allButtons()) {
        const ButtonLook& look = kLooks[static_cast<int>(b)];
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(look.name));
        button->setText(QString::fromUtf8(look.text));
        button->setToolTip(QLatin1String(look.tip));
        button->setMinimumWidth(28);
        // b is captured by value, so each button runs its own action.
        connect(button, &QToolButton::clicked, this, [this, b] { run(b); });
        layout->addWidget(button);
        buttons_.append(button);
    }
    layout->addStretch();
    // Called last, so updateButtons finds all ten buttons already in buttons_.
    setDataset(dataset);
}

QList<NavButton> Navigator::allButtons() {
    return {NavButton::First,  NavButton::Prior,  NavButton::Next, NavButton::Last,
            NavButton::Insert, NavButton::Delete, NavButton::Edit, NavButton::Post,
            NavButton::Cancel, NavButton::Refresh};
}

void Navigator::setDataset(db::Dataset* dataset) {
    // The old dataset's links are cut first, or its signals would keep updating this strip after a
    // switch.
    for (const auto& c : dsConnections_) disconnect(c);
    dsConnections_.clear();
    ds_ = dataset;
    if (dataset) {
        for (auto signal :
             {&db::Dataset::rowsReset, &db::Dataset::currentChanged, &db::Dataset::stateChanged})
            dsConnections_.append(connect(dataset, signal, this, &Navigator::updateButtons));
    }
    // Runs even for a null dataset: with nothing open every button ends up disabled.
    updateButtons();
}

void Navigator::setVisibleButtons(const QList<NavButton>& buttons) {
    // The order of the list does not matter and duplicates are harmless; only membership is
    // checked.
    for (NavButton b : allButtons()) setButtonVisible(b, buttons.contains(b));
}

void Navigator::setButtonVisible(NavButton b, bool visible) { button(b)->setVisible(visible); }

QToolButton* Navigator::button(NavButton b) const { return buttons_[static_cast<int>(b)]; }

QString Navigator::deleteQuestion() { return QStringLiteral("Delete record?"); }

void Navigator::run(NavButton b) {
    guard([&] {
        // A local copy: the action may run code that destroys the dataset, and the QPointer member
        // would then read null.
        db::Dataset* ds = ds_;
        if (!ds) return;
        // The buttons take no focus, so an open cell or field edit is still open here: Cancel and
        // Delete drop it, every other button first writes it into the row (or stops, its refusal
        // shown), so the row they post, reload or leave is the one on screen.
        if (b == NavButton::Cancel || b == NavButton::Delete)
            discardOpenEdits(ds);
        else if (!commitOpenEdits(ds))
            return;
        switch (b) {
            case NavButton::First:
                ds->first();
                break;
            case NavButton::Prior:
                ds->prior();
                break;
            case NavButton::Next:
                ds->next();
                break;
            case NavButton::Last:
                ds->last();
                break;
            case NavButton::Insert:
                ds->insert();
                break;
            case NavButton::Delete:
                // When the operator declines, nothing is removed and the row stays current.
                if (modal().confirm(deleteQuestion())) ds->remove();
                break;
            case NavButton::Edit:
                ds->edit();
                break;
            case NavButton::Post:
                ds->post();
                break;
            case NavButton::Cancel:
                ds->cancel();
                break;
            case NavButton::Refresh:
                ds->refresh();
                break;
        }
    });
    // Runs after a failed or refused action too, so the buttons match the state left behind, e.g.
    // still editing after a refused post.
    updateButtons();
}

void Navigator::updateButtons() {
    db::Dataset* ds = ds_;
    const bool open = ds && ds->isOpen();
    const bool editing = open && (ds->state() == db::Dataset::State::Edit ||
                                  ds->state() == db::Dataset::State::Insert);
    const bool canModify = open && !ds->readOnly;
    const int rows = open ? ds->recordCount() : 0;
    // With 3 rows and current row 0, First and Prior are off and Next and Last on; at row 2 it is
    // the reverse. With no rows, both flags are false whatever cur holds.
    const int cur = open ? ds->currentRow() : -1;
    const bool notFirst = rows > 0 && cur > 0;
    const bool notLast = rows > 0 && cur < rows - 1;
    auto set = [this](NavButton b, bool on) { button(b)->setEnabled(on); };
    set(NavButton::First, notFirst);
    set(NavButton::Prior, notFirst);
    set(NavButton::Next, notLast);
    set(NavButton::Last, notLast);
    set(NavButton::Insert, canModify);
    set(NavButton::Delete, canModify && rows > 0 && !editing);
    set(NavButton::Edit, canModify && rows > 0 && !editing);
    set(NavButton::Post, editing);
    set(NavButton::Cancel, editing);
    set(NavButton::Refresh, open && !editing);
}

}  // namespace ui
