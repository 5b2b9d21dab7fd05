#pragma once
// The delivery-notes dialog of a route batch: asks for the delegate and the vehicle written on
// every note of the batch, with the delegates seen on the route lately to pick from. Its public
// fields live for the whole run: pRuta is set by the order window's route filter, the three
// delegate fields by every press of "Genereaza avize", and every later note of the run (single
// or batch) takes them through the all-or-none rule.

#include <QString>

#include "platform/ui/Form.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace ui {
class GridLink;
}

class TwKalvoDialogGenAvzC : public ui::Form {
    Q_OBJECT
  public:
    explicit TwKalvoDialogGenAvzC(QWidget* parent = nullptr);

    // ---- public fields ----------------------------------------------------------------------
    QString pRuta;             // in: the route the notes are for
    QString pDelegatNume;      // out: delegate name, as typed at the last press
    QString pTransportMijloc;  // out: vehicle kind
    QString pTransportNr;      // out: vehicle number

    // ---- components -------------------------------------------------------------------------
    QWidget* Layout1;
    QLabel* LabelForma;
    QPushButton* ButtonGenAvzC;
    QPushButton* ButtonCancel;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QWidget* Layout2;
    QPushButton* ButtonCautaDelegati;
    QPushButton* ButtonSelecteazaDelegat;
    QTableView* StringGrid1;
    // Made when the dialog is first shown, once the order data module exists.
    ui::GridLink* LinkGridToDataSourceBindSourceDB1 = nullptr;

    // ---- handlers ---------------------------------------------------------------------------
    void ButtonCautaDelegatiClick();
    void ButtonSelecteazaDelegatClick();
    void ButtonGenAvzCClick();

    // True when the three delegate fields may go on a note: all filled or all empty (blanks
    // count as filled).
    static bool allOrNone(const QString& a, const QString& b, const QString& c);

  protected:
    void FormShow() override;

  private:
    void bindGrid();
};

extern TwKalvoDialogGenAvzC* wKalvoDialogGenAvzC;
