#pragma once
// The connection data module: the three database connections, the queries the sign-in runs
// against the company database, the listing check and the operator fields that the sign-in
// fills and every other module reads for the rest of the run.

#include <QObject>
#include <QString>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

class TdmCon : public QObject {
    Q_OBJECT
  public:
    explicit TdmCon(QObject* parent = nullptr);

    // Connections. None is connected here. conVyr serves each operator's action with one
    // session, closed when the action ends; the other two connect for each statement.
    db::Connection conVyr{QStringLiteral("conVyr")};        // the company database
    db::Connection conVyrMob{QStringLiteral("conVyrMob")};  // the central directory
    db::Connection conVyrGen{QStringLiteral("conVyrGen")};  // kept for the deployment; unused

    // Sign-in queries, all over conVyr.
    db::Query dsEmitent{QStringLiteral("dsEmitent")};
    db::Query dsAplicatieMob{QStringLiteral("dsAplicatieMob")};
    db::Query dsAplicatieMobEmitent{QStringLiteral("dsAplicatieMobEmitent")};
    db::Query dsEu{QStringLiteral("dsEu")};
    db::Query dsSuperLoginLogApl{QStringLiteral("dsSuperLoginLogApl")};

    // Whether a document may be listed: set p_data_doc, p_tip_doc, p_nr_doc, execute, read
    // the Boolean `result`.
    db::StoredFunction o_cl_doc_verif_list{QStringLiteral("o_cl_doc_verif_list")};

    // Operator fields.
    QString glUser;
    QString glUserPass;  // never logged or shown
    QString glUserRol;
    QString glJasIP;
    QString glJasProtocol;
    QString glKalvo_company;
    QString glKalvo_userName;

    void DataModuleCreate();

    // Settings behind the connections, read when the module is created.
    static QString defaultSslMode();  // "db/sslmode"
    static int linkTimeout();         // "db/link_timeout_s": seconds a silent link is given
};

extern TdmCon* dmCon;
