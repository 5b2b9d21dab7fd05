/*
 * Sets up the connection data module. The constructor defines three connections from settings,
 * points the module's queries and one function-call statement at conVyr, declares their named
 * parameters and the fields the program reads, and finishes with DataModuleCreate. Connections are
 * defined before the queries are bound to them. The queries hold only a pointer to conVyr, so the
 * module must outlive them. The global dmCon starts null and is not set in this file.
 */
#include "connection/u_dmCon.h"

#include "platform/sys/Settings.h"

TdmCon* dmCon = nullptr;

namespace {

using db::FieldDef;
using db::FieldType;

// What the module definition gives every connection: the "vyr" account, whose password comes
// from the settings instead of being compiled in.
void defineConnection(db::Connection& c, const QString& server, int port, const QString& database) {
    c.server = server;
    c.port = port;
    c.database = database;
    c.user = QStringLiteral("vyr");
    c.password = sys::setting(QStringLiteral("db/vyr_password"));
    c.sslMode = TdmCon::defaultSslMode();
    // The connect timeout is fixed at 15, while the link timeout follows the settings.
    c.connectTimeout = 15;
    c.linkTimeout = TdmCon::linkTimeout();
}

}  // namespace

// Falls back to 30 when db/link_timeout_s is absent.
int TdmCon::linkTimeout() { return sys::settingInt(QStringLiteral("db/link_timeout_s"), 30); }

// Falls back to "prefer" when db/sslmode is absent.
QString TdmCon::defaultSslMode() {
    return sys::setting(QStringLiteral("db/sslmode"), QStringLiteral("prefer"));
}

TdmCon::TdmCon(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("dmCon"));
    // The directory host and port are shared by conVyrMob and conVyrGen, with defaults of
    // localhost and 5432.
    const QString directoryHost =
        sys::setting(QStringLiteral("db/directory_host"), QStringLiteral("localhost"));
    const int directoryPort = sys::settingInt(QStringLiteral("db/directory_port"), 5432);
    // Unlike the directory connections, conVyr takes only its host from the settings. Its port is
    // fixed at 5432 and its database is vyr1.
    defineConnection(
        conVyr,
        sys::setting(QStringLiteral("db/placeholder_host"), QStringLiteral("192.168.1.100")), 5432,
        QStringLiteral("vyr1"));
    // A connect costs a TLS handshake and a password exchange, several round trips to a
    // company server across a WAN: the statements of one operator's action share one session.
    conVyr.unit = db::Connection::Unit::Action;
    defineConnection(conVyrMob, directoryHost, directoryPort, QStringLiteral("vyr_mob"));
    defineConnection(conVyrGen, directoryHost, directoryPort, QStringLiteral("vyr_gen"));

    dsEmitent.connection = &conVyr;
    // Finds an issuer by name and operator password, skipping discontinued rows.
    dsEmitent.setSql(QStringLiteral(
        "select * from emitent where emitent = :pEmitent and operator_parola = :pP and not "
        "discontinued"));
    // Each parameter is added under the same name as its :placeholder in the statement above.
    dsEmitent.params().add(QStringLiteral("pEmitent"), FieldType::String);
    dsEmitent.params().add(QStringLiteral("pP"), FieldType::String);
    // Only the fields the program reads; the table has many more.
    dsEmitent.setFieldDefs({
        FieldDef::str(QStringLiteral("emitent"), 100, true),
        FieldDef::str(QStringLiteral("operator_parola"), 20),
        FieldDef::of(QStringLiteral("discontinued"), FieldType::Boolean, true),
        FieldDef::str(QStringLiteral("em_outgoing_email_server"), 50),
        FieldDef::of(QStringLiteral("em_outgoing_email_port"), FieldType::Integer),
        FieldDef::of(QStringLiteral("em_outgoing_email_secure"), FieldType::Boolean, true),
        FieldDef::str(QStringLiteral("em_outgoing_email_user"), 50),
        FieldDef::str(QStringLiteral("em_outgoing_email_psw"), 50),
    });

    dsAplicatieMob.connection = &conVyr;
    // Matches the application name case-insensitively and only among active rows.
    dsAplicatieMob.setSql(QStringLiteral(
        "select * from aplicatie_mob where lower(aplicatie_mob) = lower(:pAplicatieMob) and "
        "activ ;"));
    // The only parameter is the application name; no field definitions are declared for this
    // query.
    dsAplicatieMob.params().add(QStringLiteral("pAplicatieMob"), FieldType::String);

    dsAplicatieMobEmitent.connection = &conVyr;
    dsAplicatieMobEmitent.setSql(QStringLiteral(
        "select * from aplicatie_mob_emitent where lower(aplicatie_mob) = lower(:pAplicatieMob) "
        "and emitent = :pEmitent ;"));
    dsAplicatieMobEmitent.params().add(QStringLiteral("pAplicatieMob"), FieldType::String);
    dsAplicatieMobEmitent.params().add(QStringLiteral("pEmitent"), FieldType::String);
    // Rol is declared as Memo, so its length is not limited the way the two key strings are.
    dsAplicatieMobEmitent.setFieldDefs({
        FieldDef::str(QStringLiteral("aplicatie_mob"), 100, true),
        FieldDef::str(QStringLiteral("emitent"), 100, true),
        FieldDef::of(QStringLiteral("rol"), FieldType::Memo),
    });

    dsEu.connection = &conVyr;
    dsEu.setSql(QStringLiteral("select * from eu ;"));
    // No parameters; only jas_ip is declared among the fields read.
    dsEu.setFieldDefs({FieldDef::of(QStringLiteral("jas_ip"), FieldType::Memo)});

    dsSuperLoginLogApl.connection = &conVyr;
    // Selects exactly the three columns declared below.
    dsSuperLoginLogApl.setSql(
        QStringLiteral("select utiliz, aplic, actiune from super_login_log_apl ;"));
    dsSuperLoginLogApl.setFieldDefs({
        FieldDef::str(QStringLiteral("utiliz"), 200),
        FieldDef::str(QStringLiteral("aplic"), 200),
        FieldDef::str(QStringLiteral("actiune"), 100),
    });

    o_cl_doc_verif_list.connection = &conVyr;
    // The result comes first: outputs are read from the answer's columns in declaration order.
    o_cl_doc_verif_list.params().add(QStringLiteral("result"), FieldType::Boolean,
                                     db::ParamDir::Result);
    o_cl_doc_verif_list.params().add(QStringLiteral("p_data_doc"), FieldType::Date);
    // p_tip_doc and p_nr_doc start as empty strings. p_data_doc has no value until a caller sets
    // one.
    o_cl_doc_verif_list.params().add(QStringLiteral("p_tip_doc"), FieldType::Memo).value =
        QString(QLatin1String(""));
    o_cl_doc_verif_list.params().add(QStringLiteral("p_nr_doc"), FieldType::Memo).value =
        QString(QLatin1String(""));
    // The statement passes only the three inputs; the result parameter is filled from the answer.
    o_cl_doc_verif_list.setSql(
        QStringLiteral("SELECT o_cl_doc_verif_list(:p_data_doc, :p_tip_doc, :p_nr_doc)"));

    // Called last, once every connection and query above is defined.
    DataModuleCreate();
}

void TdmCon::DataModuleCreate() {
    // Starting user of the module, with its password taken from the settings below.
    glUser = QStringLiteral("B2B");
    // The built-in default stays the same; a site may change it in the settings.
    glUserPass = sys::setting(QStringLiteral("login/default_password"), QStringLiteral("qvx907"));
}
