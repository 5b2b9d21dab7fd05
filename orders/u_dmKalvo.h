#pragma once
// The customer-order data module: the order list, the lines and header of the current order's
// documents, routes, the customer's work points, the delegates of a route, a route's stock
// shortage, the delete and delist statements and the generation and stock functions. Windows
// and commands set parameters, open, refresh or execute these; no command logic lives here.

#include <QObject>
#include <QString>

#include "platform/db/Query.h"

class TdmKalvo : public QObject {
    Q_OBJECT
  public:
    explicit TdmKalvo(QObject* parent = nullptr);

    // The order list (view_caf_kalvo), one row per customer order.
    db::Query dsDocKalvo{QStringLiteral("dsDocKalvo")};
    // The data source the detail queries follow: the order list's current row.
    db::Dataset* const dsouDocKalvo = &dsDocKalvo;

    // Lines of the current order, of its delivery note and of its invoice; the delivery note's
    // header. They follow dsouDocKalvo while open.
    db::Query dsDocPozCmdCKalvo{QStringLiteral("dsDocPozCmdCKalvo")};
    db::Query dsDocPozAvzCKalvo{QStringLiteral("dsDocPozAvzCKalvo")};
    db::Query dsDocPozFactCIKalvo{QStringLiteral("dsDocPozFactCIKalvo")};
    db::Query dsDocAvzC_Kalvo{QStringLiteral("dsDocAvzC_Kalvo")};

    db::Query dsRuta{QStringLiteral("dsRuta")};
    db::Query dsPartPctLucruKalvo{QStringLiteral("dsPartPctLucruKalvo")};
    db::Query dsDelegatiRuta{QStringLiteral("dsDelegatiRuta")};
    db::Query dsLipsaStocPeRuta{QStringLiteral("dsLipsaStocPeRuta")};

    db::Statement PgSQLStergeUnDoc{QStringLiteral("PgSQLStergeUnDoc")};
    db::Statement PgSQLDelistareDoc{QStringLiteral("PgSQLDelistareDoc")};

    db::StoredFunction o_stoc_scad{QStringLiteral("o_stoc_scad")};
    db::StoredFunction o_stoc_scad_anul{QStringLiteral("o_stoc_scad_anul")};
    db::StoredFunction o_gen_fact_din_avizele_cmdc{QStringLiteral("o_gen_fact_din_avizele_cmdc")};
    db::StoredFunction o_gen_avzc_din_cmdc_kalvo{QStringLiteral("o_gen_avzc_din_cmdc_kalvo")};

    // Dataset handlers.
    bool dsPartPctLucruKalvoFilterRecord(db::Dataset& DataSet);
    void dsRutaNewRecord(db::Dataset& DataSet);

    // Field lists shared by several queries.
    static db::FieldDefs orderRowFields();
    static db::FieldDefs lineRowFields();
};

extern TdmKalvo* dmKalvo;
