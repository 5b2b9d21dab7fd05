#pragma once
// A small in-memory table shaped like the routes list, for the link and navigator tests.
#include <QAbstractItemView>
#include <QDate>
#include <QTest>
#include <memory>

#include "platform/db/Locale.h"
#include "platform/db/MemTable.h"

namespace uitest {

// A double click as the operator makes it: QTest's double click alone carries no press, and an
// item view starts editing only on the second click of a pair.
inline void doubleClick(QAbstractItemView& view, const QModelIndex& index) {
    const QPoint at = view.visualRect(index).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
}

inline std::unique_ptr<db::MemTable> makeRoutes(int extraRows = 0) {
    using db::FieldDef;
    using db::FieldType;
    db::locale::setShortDateFormat("dd.MM.yyyy");
    auto t = std::make_unique<db::MemTable>("dsRuta");
    t->setFieldDefs({FieldDef::str("ruta", 50, true), FieldDef::str("den_ruta", 100),
                     FieldDef::of("data_doc", FieldType::Date),
                     FieldDef::of("val_mon", FieldType::Double),
                     FieldDef::of("discontinued", FieldType::Boolean),
                     FieldDef::of("nr", FieldType::Integer, false, true)});
    t->open();
    struct Row {
        const char* ruta;
        const char* den;
        QDate date;
        double val;
        bool disc;
    };
    const Row rows[] = {{"Centru", "Ruta Centru", QDate(2024, 6, 13), 12.5, false},
                        {"Nord", "Ruta Nord", QDate(2024, 1, 2), 1000000.25, false},
                        {"Sud", nullptr, QDate(), 0, true},
                        {"Vest", "Ruta Vest", QDate(2023, 12, 31), -3, true}};
    int n = 0;
    for (const Row& r : rows) {
        t->append();
        t->setValue("ruta", r.ruta);
        if (r.den) t->setValue("den_ruta", r.den);
        if (r.date.isValid()) t->setValue("data_doc", r.date);
        if (r.den) t->setValue("val_mon", r.val);
        t->setValue("discontinued", r.disc);
        t->post();
        ++n;
    }
    for (int i = 0; i < extraRows; ++i) {
        t->append();
        t->setValue("ruta", QStringLiteral("R%1").arg(i, 6, 10, QChar('0')));
        t->setValue("den_ruta", QStringLiteral("Ruta %1").arg(i));
        t->post();
    }
    t->first();
    return t;
}

}  // namespace uitest
