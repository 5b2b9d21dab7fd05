#pragma once
// The dataset filter dialog: filters the dataset behind a caller's grid by one column at a time
// and remembers each caller's last filter for the run. Non-modal.
//
// A caller sets the caption, b, lk and LabelFilter, then shows the dialog (show() also brings
// an open dialog to the front). The dialog sets only the client-side filter of the caller's
// dataset and the text of the caller's label; the grid follows the dataset. Escape closes it.

#include <QPointer>

#include "platform/db/MemTable.h"
#include "platform/ui/Form.h"

class QAbstractButton;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace db {
class Dataset;
}
namespace ui {
class DateEdit;
class GridLink;
}  // namespace ui

class TmFilterDs : public ui::Form {
    Q_OBJECT
  public:
    explicit TmFilterDs(QWidget* parent = nullptr);

    // Set by the caller before it shows the dialog.
    QAbstractButton* b = nullptr;   // its button: the names up its parents form the caller key
    ui::GridLink* lk = nullptr;     // the link between its grid and the dataset to filter
    QLabel* LabelFilter = nullptr;  // its label that shows the filter text

    QGroupBox* GroupBox1;
    QComboBox* ComboBoxFilter;
    QLineEdit* EditFilter;
    QPushButton* ButtonTrue;
    QPushButton* ButtonFalse;
    ui::DateEdit* DateEditFilter;  // typed ("20.06.2024") or picked from its calendar
    QPushButton* ButtonIsNull;
    QPushButton* ButtonIsNotNull;
    QPushButton* ButtonFilterClear;
    QLabel* LabelFilter1;

    // The remembered state, one row per caller key; lives in memory for the run only.
    db::MemTable FDMemTable1{QStringLiteral("FDMemTable1")};

    // The caller key of a button: its name and those of its parents up to its window, joined.
    static QString callerKey(const QObject* button);

    void setVisible(bool visible) override;

  protected:
    bool event(QEvent* e) override;

  private:
    void FormActivate();
    void FormDeactivate();
    void ComboBoxFilterChange();
    void EditFilterChangeTracking();
    void ButtonTrueClick();
    void ButtonFalseClick();
    void ButtonIsNullClick();
    void ButtonIsNotNullClick();
    void DateEditFilterClosePicker();
    void ButtonFilterClearClick();

    db::Dataset& dataset() const;         // ds; throws when there is none
    QString column() const;               // C: the chosen column's member name
    void setLabels(const QString& text);  // LabelFilter, then LabelFilter1 from it
    void filterOn(const QString& text);   // the buttons' order: filtering on, then the text
    bool locateKey(const QString& key);

    QString newLant;
    QString oldLant;
    QPointer<db::Dataset> ds;
    bool trackEdit_ = true;  // EditFilterChangeTracking attached to the text box
    bool activating_ = false;
    bool activateFailed_ = false;
};

extern TmFilterDs* mFilterDs;
