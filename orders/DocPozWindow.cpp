#include "orders/DocPozWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>
#include <exception>

#include "platform/ui/GridLink.h"
#include "platform/ui/OpenEdits.h"
#include "platform/ui/Placement.h"
#include "platform/ui/Style.h"

DocPozWindow::DocPozWindow(const QString& name, const QString& title, int titleHeight,
                           const QStringList& editableFields, QWidget* parent)
    : ui::Form(name, parent), editable_(editableFields) {
    setClientSize(575, 300);
    setStayOnTop(true);

    Layout1 = new QWidget(this);
    Layout1->setObjectName(QStringLiteral("Layout1"));
    Layout1->setFixedHeight(titleHeight);
    auto* strip = new QHBoxLayout(Layout1);
    strip->setContentsMargins(6, 2, 6, 2);
    Label3 = new QLabel(title, Layout1);
    Label3->setObjectName(QStringLiteral("Label3"));
    ui::style::tomatoText(Label3);
    strip->addWidget(Label3);

    Layout2 = new QWidget(this);
    Layout2->setObjectName(QStringLiteral("Layout2"));
    StringGrid1 = new QTableView(Layout2);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    auto* area = new QVBoxLayout(Layout2);
    area->setContentsMargins(0, 0, 0, 0);
    area->addWidget(StringGrid1);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(Layout1);
    main->addWidget(Layout2, 1);
}

void DocPozWindow::bind() {
    if (LinkGridToDataSourceBindSourceDB1 || !lines()) return;
    QList<ui::ColumnSpec> columns{
        {"scv", "", 30, true},  {"articol", "", 300, true}, {"cant", "", 45, true},
        {"pret", "", 70, true}, {"um", "", 55, true},       {"proc_tva", "%TVA", 50, true},
    };
    for (ui::ColumnSpec& c : columns) c.readOnly = !editable_.contains(c.field);
    LinkGridToDataSourceBindSourceDB1 = new ui::GridLink(StringGrid1, lines(), columns, this);
    LinkGridToDataSourceBindSourceDB1->setObjectName(
        QStringLiteral("LinkGridToDataSourceBindSourceDB1"));
    // No navigator here to cancel with: a refused edit goes back to the stored row.
    LinkGridToDataSourceBindSourceDB1->setCancelRefusedEdits(true);

    // The window was designed to show the six columns side by side; at a wider font it grows
    // as much as they do.
    ui::widenFor(this, StringGrid1, LinkGridToDataSourceBindSourceDB1->widthForAllColumns());
}

void DocPozWindow::refreshOrOpen(db::Query& q) {
    if (q.isOpen())
        q.refresh();
    else
        q.open();
}

void DocPozWindow::refreshOrOpen(const QList<db::Query*>& queries) {
    db::ErrorList errors;
    for (db::Query* q : queries) {
        try {
            refreshOrOpen(*q);
        } catch (const db::Error& e) {
            errors.add(q->name(), e.message());
        }
    }
    errors.throwIfAny();
}

void DocPozWindow::postAndClose(QList<db::Query*> queries) {
    std::exception_ptr error;
    for (db::Query* q : queries) {
        // What is still in a cell editor or the field belongs to the row posted here; a text
        // the row refuses (its message shown) is dropped with the window.
        if (!ui::commitOpenEdits(q)) ui::discardOpenEdits(q);
        if (q->editing()) {
            try {
                q->post();
            } catch (...) {
                if (!error) error = std::current_exception();
                q->cancel();
            }
        }
        q->close();
    }
    if (error) std::rethrow_exception(error);
}
