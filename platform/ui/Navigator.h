#pragma once
// The data navigator: a strip of buttons that move through a dataset and edit it. Delete asks for
// confirmation through the modal runner. Every button can be hidden; each action runs inside the
// guard, so a refused post shows the error box and leaves the row in edit mode. Each action first
// ends the open cell or field edits of its dataset (see OpenEdits.h).

#include <QList>
#include <QPointer>
#include <QWidget>

#include "platform/db/Dataset.h"

class QToolButton;

namespace ui {

enum class NavButton { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };

class Navigator : public QWidget {
    Q_OBJECT
  public:
    explicit Navigator(QWidget* parent = nullptr);
    Navigator(db::Dataset* dataset, QWidget* parent = nullptr);

    void setDataset(db::Dataset* dataset);
    db::Dataset* dataset() const { return ds_; }

    static QList<NavButton> allButtons();
    // Shows exactly the listed buttons, in their fixed order.
    void setVisibleButtons(const QList<NavButton>& buttons);
    void setButtonVisible(NavButton b, bool visible);
    // The button itself (object name "First", "Prior", ...), for windows and tests.
    QToolButton* button(NavButton b) const;

    // The question asked before Delete.
    static QString deleteQuestion();

    // Runs the action of b as a press of the button would.
    void run(NavButton b);

  private:
    void updateButtons();

    QPointer<db::Dataset> ds_;
    QList<QToolButton*> buttons_;
    QList<QMetaObject::Connection> dsConnections_;
};

}  // namespace ui
