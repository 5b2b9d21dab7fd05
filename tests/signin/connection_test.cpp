// The connection module as created at start: its connections, queries, function and the
// operator fields' creation values; nothing reaches a server before the first sign-in.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "connection/u_dmCon.h"
#include "tests/signin/SignInFixture.h"

namespace {

// A plain test rather than SignInTest: no database, no modules, and every setting TdmCon reads is
// unset, so only the built-in values show.
class ConnectionModuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        env_.set("HOME", home_.path());  // no wkalvo.ini there
        // These are unset rather than left alone so the developer's environment cannot leak into
        // the defaults checked below.
        for (const char* key :
             {"WKALVO_DB_VYR_PASSWORD", "WKALVO_DB_DIRECTORY_HOST", "WKALVO_DB_DIRECTORY_PORT",
              "WKALVO_DB_PLACEHOLDER_HOST", "WKALVO_DB_SSLMODE", "WKALVO_LOGIN_DEFAULT_PASSWORD"})
            env_.unset(key);
    }
    QTemporaryDir home_;
    ScopedEnv env_;
};

// One expected connection: its name, server, database and port.
struct ConnectionCase {
    const char* name;
    QString server, database;
    int port;
};

TEST_F(ConnectionModuleTest, DefaultsWithoutSettings) {
    // Constructed directly, outside the module registry, so only its constructor has run.
    TdmCon con;
    EXPECT_EQ(con.glUser, "B2B");
    EXPECT_EQ(con.glUserPass, "qvx907");
    // These operator fields stay empty until a sign-in fills them.
    for (const QString* f : {&con.glUserRol, &con.glJasIP, &con.glJasProtocol, &con.glKalvo_company,
                             &con.glKalvo_userName})
        EXPECT_TRUE(f->isEmpty());

    // Without settings, conVyr has a placeholder server and database that a sign-in later replaces
    // from the directory; the other two connections point at localhost.
    const ConnectionCase cases[] = {
        {"conVyr", "192.168.1.100", "vyr1", 5432},
        {"conVyrMob", "localhost", "vyr_mob", 5432},
        {"conVyrGen", "localhost", "vyr_gen", 5432},
    };
    // Kept in the same order as cases, so index i pairs each connection with its expectation.
    const db::Connection* connections[] = {&con.conVyr, &con.conVyrMob, &con.conVyrGen};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].name);
        const db::Connection& c = *connections[i];
        EXPECT_EQ(c.name(), cases[i].name);
        EXPECT_EQ(c.server, cases[i].server);
        EXPECT_EQ(c.port, cases[i].port);
        EXPECT_EQ(c.database, cases[i].database);
        // With nothing set, all three share one user, an empty password, "prefer" TLS and a
        // 15-second connect timeout.
        EXPECT_EQ(c.user, "vyr");
        EXPECT_EQ(c.password, "");
        EXPECT_EQ(c.sslMode, "prefer");
        EXPECT_EQ(c.connectTimeout, 15);
    }
}

// Each setting reaches only some connections. The placeholder host replaces just conVyr's server,
// which keeps port 5432. The directory host and port replace those of the other two. The password
// and sslmode reach all three.
TEST_F(ConnectionModuleTest, SettingsReplaceTheBuiltInValues) {
    env_.set("WKALVO_DB_VYR_PASSWORD", QStringLiteral("s3cret"));
    env_.set("WKALVO_DB_DIRECTORY_HOST", QStringLiteral("dir.example.test"));
    env_.set("WKALVO_DB_DIRECTORY_PORT", QStringLiteral("6543"));
    env_.set("WKALVO_DB_PLACEHOLDER_HOST", QStringLiteral("10.1.2.3"));
    env_.set("WKALVO_DB_SSLMODE", QStringLiteral("require"));
    env_.set("WKALVO_LOGIN_DEFAULT_PASSWORD", QStringLiteral("altaParola"));
    TdmCon con;
    // The default-password setting replaces the operator's password field.
    EXPECT_EQ(con.glUserPass, "altaParola");
    EXPECT_EQ(con.conVyr.server, "10.1.2.3");
    EXPECT_EQ(con.conVyr.port, 5432);
    for (const db::Connection* c : {&con.conVyrMob, &con.conVyrGen}) {
        EXPECT_EQ(c->server, "dir.example.test");
        EXPECT_EQ(c->port, 6543);
    }
    for (const db::Connection* c : {&con.conVyr, &con.conVyrMob, &con.conVyrGen}) {
        EXPECT_EQ(c->password, "s3cret");
        EXPECT_EQ(c->sslMode, "require");
    }
}

TEST_F(ConnectionModuleTest, QueriesAsDeclaredAndClosed) {
    // Read before construction, so the final check proves that creating the module opened no
    // session.
    const long long sessions = db::Connection::sessionsOpened();
    TdmCon con;
    struct Q {
        db::Query* q;
        const char* sql;
        QStringList params;
        QStringList fields;
    };
    // For each query, the expected SQL, parameter names in order and declared fields in order; an
    // empty field list means none are declared.
    const Q queries[] = {
        {&con.dsEmitent,
         "select * from emitent where emitent = :pEmitent and operator_parola = :pP and not "
         "discontinued",
         {"pEmitent", "pP"},
         {"emitent", "operator_parola", "discontinued", "em_outgoing_email_server",
          "em_outgoing_email_port", "em_outgoing_email_secure", "em_outgoing_email_user",
          "em_outgoing_email_psw"}},
        {&con.dsAplicatieMob,
         "select * from aplicatie_mob where lower(aplicatie_mob) = lower(:pAplicatieMob) and "
         "activ ;",
         {"pAplicatieMob"},
         {}},
        {&con.dsAplicatieMobEmitent,
         "select * from aplicatie_mob_emitent where lower(aplicatie_mob) = "
         "lower(:pAplicatieMob) and emitent = :pEmitent ;",
         {"pAplicatieMob", "pEmitent"},
         {"aplicatie_mob", "emitent", "rol"}},
        {&con.dsEu, "select * from eu ;", {}, {"jas_ip"}},
        {&con.dsSuperLoginLogApl,
         "select utiliz, aplic, actiune from super_login_log_apl ;",
         {},
         {"utiliz", "aplic", "actiune"}},
    };
    for (const Q& q : queries) {
        SCOPED_TRACE(q.q->name().toStdString());
        // The SQL is compared verbatim, including the trailing " ;" that some queries carry.
        EXPECT_EQ(q.q->sql(), QString::fromLatin1(q.sql));
        // Every query is bound to conVyr, the company connection that a sign-in repoints.
        EXPECT_EQ(q.q->connection, &con.conVyr);
        EXPECT_FALSE(q.q->isOpen());
        QStringList params, fields;
        for (const db::Param& p : q.q->params().list()) params << p.name;
        // The lists are compared in order, so a reordered parameter or field fails the test.
        for (const db::FieldDef& f : q.q->fieldDefs()) fields << f.name;
        EXPECT_EQ(params, q.params);
        EXPECT_EQ(fields, q.fields);
    }
    // Declared size and required flag of the two fields that carry them.
    EXPECT_EQ(con.dsEmitent.fieldDef("emitent").size, 100);
    EXPECT_TRUE(con.dsEmitent.fieldDef("emitent").required);
    EXPECT_EQ(con.dsEmitent.fieldDef("operator_parola").size, 20);

    db::Params& fp = con.o_cl_doc_verif_list.params();
    // ASSERT because the next lines index the list. The function has the result first, as a
    // Boolean result parameter, then date, type and number.
    ASSERT_EQ(fp.list().size(), 4);
    EXPECT_EQ(fp.list()[0].name, "result");
    EXPECT_EQ(fp.list()[0].dir, db::ParamDir::Result);
    EXPECT_EQ(fp.list()[0].type, db::FieldType::Boolean);
    EXPECT_EQ(fp.byName("p_data_doc").type, db::FieldType::Date);
    // Type and number start as empty strings, not as null.
    EXPECT_EQ(fp.byName("p_tip_doc").value, QVariant(QString("")));
    EXPECT_EQ(fp.byName("p_nr_doc").value, QVariant(QString("")));
    EXPECT_EQ(con.o_cl_doc_verif_list.connection, &con.conVyr);

    // Creating the module reaches no server.
    EXPECT_EQ(db::Connection::sessionsOpened(), sessions);
}

// After a sign-in the listing check runs over the company connection.
TEST_F(SignInTest, ListingCheckOverTheCompanyConnection) {
    testsupport::ModalScript script;
    // The sign-in must succeed first so that conVyr points at the company database.
    ASSERT_EQ(signIn(script, {kCompany, "ion", "demo123"}), ui::ModalResult::Ok);
    // Marks the first AVZ_C document by number as blocked for listing.
    testenv::exec(
        testenv::companyDb(),
        QStringLiteral(
            "update doc set blocat_listare = true where (data_doc, tip_doc, nr_doc) = "
            "(select data_doc, tip_doc, nr_doc from doc where tip_doc = 'AVZ_C' order by nr_doc "
            "limit 1)"));
    // The server computes the function's answer for the first two AVZ_C documents; PostgreSQL
    // returns booleans as the text "t" or "f".
    const testenv::Rows docs = testenv::query(
        testenv::companyDb(),
        QStringLiteral("select data_doc, tip_doc, nr_doc, o_cl_doc_verif_list(data_doc, tip_doc, "
                       "nr_doc) from doc where tip_doc = 'AVZ_C' order by nr_doc limit 2"));
    ASSERT_EQ(docs.size(), 2);
    // The blocked document must answer false, which shows that the update took effect.
    EXPECT_EQ(docs[0][3], "f");
    for (const QStringList& d : docs) {
        SCOPED_TRACE(d.join(' ').toStdString());
        // Parameters are set by name and the function runs over the module's connection. Its
        // result must equal the server's own answer for each document.
        db::StoredFunction& f = dmCon->o_cl_doc_verif_list;
        f.paramByName("p_data_doc").value = QDate::fromString(d[0], Qt::ISODate);
        f.paramByName("p_tip_doc").value = d[1];
        f.paramByName("p_nr_doc").value = d[2];
        f.execute();
        EXPECT_EQ(f.paramByName("result").asBoolean(), d[3] == "t");
    }
    db::StoredFunction& f = dmCon->o_cl_doc_verif_list;
    // Only the number changes; date and type keep the last document's values, so no document
    // matches and the result comes back null.
    f.paramByName("p_nr_doc").value = QStringLiteral("nu-exista");
    f.execute();
    EXPECT_TRUE(f.paramByName("result").isNull());
}

}  // namespace
