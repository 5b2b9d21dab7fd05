// Signing in through the real dialog: what a successful sign-in leaves behind, every refusal
// with its message, what survives a failure, the report-service scheme and the remembered login.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "platform/db/MemTable.h"
#include "platform/sys/AppTitle.h"
#include "platform/sys/Os.h"
#include "tests/signin/SignInFixture.h"

namespace {

using testsupport::ModalScript;

// Every dataset the sign-in uses must be closed again after any attempt, whether it succeeded or
// was refused.
void expectQueriesClosed() {
    const db::Dataset* datasets[] = {
        &dmCon->dsEmitent, &dmCon->dsAplicatieMob,     &dmCon->dsAplicatieMobEmitent,
        &dmCon->dsEu,      &dmCon->dsSuperLoginLogApl, &mLogin->dsVyrMobil};
    for (const db::Dataset* ds : datasets) EXPECT_FALSE(ds->isOpen()) << ds->name().toStdString();
}

// What the remembered-login file holds, read back as the dialog reads it.
QStringList remembered(const QString& path) {
    db::MemTable t;
    // Loaded with the dialog's own field definitions; an empty table gives an empty list.
    t.setFieldDefs(mLogin->dsLogin.fieldDefs());
    t.loadFromFile(path);
    if (t.isEmpty()) return {};
    return {t.asString("company"), t.asString("userName")};
}

// ---- success ---------------------------------------------------------------------------------

struct SuccessCase {
    const char* name;
    // The application key set before the attempt; it is written to the log as aplic.
    QString key;
    QString company;
    QString user;
    QString password;
    QString role;          // glUserRol afterwards
    const char* setupSql;  // run on the company database first
    bool pressEnter;
};

// gtest prints the case's name in failure messages instead of dumping the struct's bytes.
void PrintTo(const SuccessCase& c, std::ostream* os) { *os << c.name; }

class SignInSucceeds : public SignInTest, public ::testing::WithParamInterface<SuccessCase> {};

TEST_P(SignInSucceeds, FillsTheOperatorAndShowsTheMenu) {
    const SuccessCase& c = GetParam();
    // The setup SQL runs before anything else, so the sign-in's lookups see it.
    if (c.setupSql) testenv::exec(testenv::companyDb(), QString::fromUtf8(c.setupSql));
    mLogin->setApplicationKey(c.key);
    const int logBefore = loginLogRows();
    // Read before the attempt; the sign-in must repoint conVyr at exactly these three values.
    const QStringList dir = directoryRow(c.company);
    ASSERT_EQ(dir.size(), 3);

    ModalScript script;
    // Starts true, so if the callback never ran the check below fails.
    bool stillShown = true;
    const ui::ModalResult result =
        signIn(script, {c.company, c.user, c.password, c.pressEnter}, &stillShown);

    // The script collects the text of each error box; a successful sign-in shows none.
    EXPECT_TRUE(script.errors().isEmpty()) << script.errors().join('|').toStdString();
    EXPECT_EQ(result, ui::ModalResult::Ok);
    EXPECT_FALSE(stillShown);
    EXPECT_FALSE(mLogin->isVisible());

    // Operator fields.
    EXPECT_EQ(dmCon->glUser, c.user);
    EXPECT_EQ(dmCon->glKalvo_userName, c.user);
    EXPECT_EQ(dmCon->glUserPass, c.password);
    EXPECT_EQ(dmCon->glUserRol, c.role);
    EXPECT_EQ(dmCon->glKalvo_company, c.company);
    // The address comes from the seeded eu row; ReportServiceAddress covers the other forms.
    EXPECT_EQ(dmCon->glJasIP, "127.0.0.1:8080");
    EXPECT_EQ(dmCon->glJasProtocol, "http");

    // The company connection points where the directory says.
    EXPECT_EQ(dmCon->conVyr.server, dir[0]);
    EXPECT_EQ(dmCon->conVyr.port, dir[1].toInt());
    EXPECT_EQ(dmCon->conVyr.database, dir[2]);

    // Exactly one row in the login log.
    EXPECT_EQ(loginLogRows(), logBefore + 1);
    // The newest row by id must hold this operator, the key exactly as given (not lowercased) and
    // the action "in".
    const testenv::Rows last = testenv::query(
        testenv::companyDb(),
        QStringLiteral("select utiliz, aplic, actiune from super_login_log_apl order by id desc "
                       "limit 1"));
    ASSERT_EQ(last.size(), 1);
    EXPECT_EQ(last[0], (QStringList{c.user, c.key, "in"}));

    // The dialog: password box emptied, company and code kept and remembered.
    EXPECT_TRUE(mLogin->Edit3->text().isEmpty());
    EXPECT_EQ(mLogin->Edit1->text(), c.company);
    EXPECT_EQ(mLogin->Edit2->text(), c.user);
    EXPECT_EQ(remembered(homeFile("vyrmob.json")), (QStringList{c.company, c.user}));
    // The raw file must not contain the password anywhere, not just in its fields.
    EXPECT_FALSE(readFile(homeFile("vyrmob.json")).contains(c.password.toUtf8()));
    expectQueriesClosed();

    // The menu.
    EXPECT_FALSE(wMenuKalvo->Layout1Login->isVisible());
    EXPECT_TRUE(wMenuKalvo->Layout2Meniu->isVisible());
    EXPECT_EQ(wMenuKalvo->LabelCompany->text(), c.company);
    EXPECT_EQ(wMenuKalvo->LabelUserName->text(), c.user);
}

// An empty role is accepted for the key wkalvo, with or without a role row and with a null role.
// Orbastel takes its role from aplicatie_mob_emitent. The key matches in any case, and a company
// whose directory row is inactive is still found.
const SuccessCase kSuccess[] = {
    {"Operator", "wkalvo", kCompany, "ion", "demo123", "", nullptr, false},
    {"EnterPressesLogin", "wkalvo", kCompany, "ion", "demo123", "", nullptr, true},
    {"NoRoleRowUnderOwnTitle", "wkalvo", kCompany, "Maria", "Parola1", "", nullptr, false},
    {"NullRoleUnderOwnTitle", "wkalvo", kCompany, "ion", "demo123", "",
     "insert into aplicatie_mob_emitent (aplicatie_mob, emitent, rol) values ('wkalvo', 'ion', "
     "null)",
     false},
    {"KeyInAnotherCase", "WKalvo", kCompany, "ion", "demo123", "", nullptr, false},
    {"OrbastelWithRole", "Orbastel", kCompany, "ion", "demo123", "admin", nullptr, false},
    {"InactiveDirectoryRowIsFound", "wkalvo", "FIRMA INACTIVA SRL", "ion", "demo123", "", nullptr,
     false},
};

// Names each instance after its case, so failures read as .../Operator, .../KeyInAnotherCase and
// so on.
INSTANTIATE_TEST_SUITE_P(Cases, SignInSucceeds, ::testing::ValuesIn(kSuccess),
                         [](const auto& info) { return std::string(info.param.name); });

// The sign-in's own TLS step decides: with settings that ask for no TLS, the connections use
// TLS after a sign-in exactly where the system's rule requires it (Windows), and keep their
// mode elsewhere. The server accepts both.
TEST_F(SignInTest, CompanyConnectionUsesTlsWhereTheSignInRequiresIt) {
    struct Case {
        // defined is the sslmode setting before creation, rule overrides the system's TLS rule,
        // mode is the sslMode expected on all three connections, and tls says whether the server
        // reports the session as encrypted.
        const char* defined;
        std::optional<bool> rule;  // std::nullopt: this system's own
        const char* mode;
        bool tls;
    };
#ifdef Q_OS_WIN
    // Mirrors the system's own rule for the nullopt case: TLS is required on Windows only.
    const bool here = true;
#else
    const bool here = false;
#endif
    const Case cases[] = {
        {"disable", true, "require", true},
        {"allow", true, "require", true},
        {"disable", false, "disable", false},
        {"disable", std::nullopt, here ? "require" : "disable", here},
    };
    // Clears the override even if an ASSERT leaves the loop early.
    struct RestoreRule {
        ~RestoreRule() { sys::overrideRequireTlsForSignIn(std::nullopt); }
    } restore;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.defined) +
                     (c.rule ? (*c.rule ? " required" : " not") : " here"));
        // The modules are rebuilt for each case because the connection module reads the sslmode
        // setting when it is created.
        destroyModules();
        env_.set("WKALVO_DB_SSLMODE", QString::fromLatin1(c.defined));
        sys::overrideRequireTlsForSignIn(c.rule);
        createModules();
        ModalScript script;
        ASSERT_EQ(signIn(script, {kCompany, "ion", "demo123"}), ui::ModalResult::Ok)
            << script.errors().join('|').toStdString();
        // All three connections must change, not only the company one.
        for (db::Connection* conn : {&dmCon->conVyr, &dmCon->conVyrMob, &dmCon->conVyrGen})
            EXPECT_EQ(conn->sslMode, c.mode) << conn->name().toStdString();
        // The test servers hold the company and the directory databases.
        for (db::Connection* conn : {&dmCon->conVyr, &dmCon->conVyrMob}) {
            db::Query q;
            q.connection = conn;
            // pg_stat_ssl for this backend tells whether the session is actually encrypted, not
            // merely which mode was requested.
            q.setSql("select ssl from pg_stat_ssl where pid = pg_backend_pid()");
            q.open();
            ASSERT_EQ(q.recordCount(), 1);
            EXPECT_EQ(q.asBoolean("ssl"), c.tls) << conn->name().toStdString();
        }
    }
}

// Where the sign-in requires TLS, a weaker defined mode becomes "require" and a mode that
// verifies the server's certificate is kept.
TEST(TlsRequiredMode, NeverWeakerThanDefined) {
    // "disable", "allow", "prefer" and the empty mode are weaker than require and are raised to
    // it; verify-ca and verify-full already demand TLS and are kept.
    const struct {
        const char* defined;
        const char* result;
    } cases[] = {
        {"disable", "require"},         {"allow", "require"},
        {"prefer", "require"},          {"", "require"},
        {"require", "require"},         {"verify-ca", "verify-ca"},
        {"verify-full", "verify-full"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TmLogin::tlsRequiredMode(QString::fromLatin1(c.defined)), c.result) << c.defined;
}

// The application key is the program's title unless another one is given.
TEST_F(SignInTest, KeyIsTheApplicationTitle) {
    // An empty key falls back to the program's title.
    mLogin->setApplicationKey(QString());
    const QString title = sys::applicationTitle();
    ASSERT_FALSE(title.isEmpty());
    EXPECT_EQ(mLogin->applicationKey(), title);
    // The title is registered, lowercased, as an active application so the sign-in passes the
    // application check, whose lookup lowercases both sides.
    testenv::exec(testenv::companyDb(),
                  "insert into aplicatie_mob (aplicatie_mob, activ) values ('" + title.toLower() +
                      "', true)");
    ModalScript script;
    ASSERT_EQ(signIn(script, {kCompany, "ion", "demo123"}), ui::ModalResult::Ok)
        << script.errors().join('|').toStdString();
    // The log keeps the key in the title's own case.
    EXPECT_EQ(testenv::scalar(testenv::companyDb(),
                              "select aplic from super_login_log_apl order by id desc limit 1"),
              title);
}

// ---- refusals --------------------------------------------------------------------------------

struct RefusalCase {
    const char* name;
    QString key;
    QString company;
    QString user;
    QString password;
    QString shown;   // the error box's text
    bool repointed;  // conVyr follows the directory once the company was found
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class SignInRefused : public SignInTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SignInRefused, ShowsTheMessageAndStaysOpen) {
    const RefusalCase& c = GetParam();
    // Read before the attempt, to check later that an unknown company leaves conVyr alone.
    mLogin->setApplicationKey(c.key);
    const int logBefore = loginLogRows();
    const QString placeholderServer = dmCon->conVyr.server;

    ModalScript script;
    // Starts false, so if the callback never ran the check below fails.
    bool stillShown = false;
    QString passwordAfter;
    const ui::ModalResult result = openLogin(script, [&](TmLogin* d) {
        typeInto(d->Edit1, c.company);
        typeInto(d->Edit2, c.user);
        typeInto(d->Edit3, c.password);
        QTest::mouseClick(d->Button1, Qt::LeftButton);
        stillShown = d->isVisible();
        passwordAfter = d->Edit3->text();
        d->close();  // the operator gives up with the window's close box
    });

    // Exactly one error box, with exactly this text.
    EXPECT_EQ(script.errors(), QStringList{c.shown});
    EXPECT_TRUE(stillShown);
    EXPECT_EQ(passwordAfter, c.password);  // everything typed stays
    // Closing with the window's box gives the menu Cancel.
    EXPECT_EQ(result, ui::ModalResult::Cancel);
    EXPECT_EQ(loginLogRows(), logBefore);
    expectQueriesClosed();

    // The attempt is remembered all the same, without the password.
    EXPECT_EQ(remembered(homeFile("vyrmob.json")), (QStringList{c.company, c.user}));
    EXPECT_FALSE(readFile(homeFile("vyrmob.json")).contains(c.password.toUtf8()));

    // Refusals that come after the company was found (password, application, role) have already
    // repointed conVyr; an unknown company leaves the placeholder in place.
    if (c.repointed) {
        const QStringList dir = directoryRow(kCompany);
        EXPECT_EQ(dmCon->conVyr.server, dir[0]);
        EXPECT_EQ(dmCon->conVyr.port, dir[1].toInt());
        EXPECT_EQ(dmCon->conVyr.database, dir[2]);
    } else {
        EXPECT_EQ(dmCon->conVyr.server, placeholderServer);
        EXPECT_EQ(dmCon->conVyr.database, "vyr1");
    }
    // The operator fields keep their creation values: no failure here passes step 10.
    EXPECT_EQ(dmCon->glUser, "B2B");
    EXPECT_EQ(dmCon->glKalvo_company, "");

    // The menu keeps its login strip.
    EXPECT_TRUE(wMenuKalvo->Layout1Login->isVisible());
    EXPECT_FALSE(wMenuKalvo->Layout2Meniu->isVisible());
}

// The company name, operator code and password are all matched case-sensitively, and a
// discontinued operator is refused like a wrong password. A key that is missing or inactive is
// refused by name. Orbastel and Fenwoku need a non-null role row, and that rule applies whatever
// case the key is in.
const RefusalCase kRefusals[] = {
    {"UnknownCompany", "wkalvo", "NIMENI SRL", "ion", "demo123", "Companie inexistenta.", false},
    {"CompanyInAnotherCase", "wkalvo", "Demo Distributie SRL", "ion", "demo123",
     "Companie inexistenta.", false},
    {"WrongPassword", "wkalvo", kCompany, "ion", "demo124", "User, Password eronate.", true},
    {"PasswordInAnotherCase", "wkalvo", kCompany, "Maria", "parola1", "User, Password eronate.",
     true},
    {"CodeInAnotherCase", "wkalvo", kCompany, "maria", "Parola1", "User, Password eronate.", true},
    {"DiscontinuedOperator", "wkalvo", kCompany, "vechi", "vechi123", "User, Password eronate.",
     true},
    {"ApplicationNotActive", "inactiva", kCompany, "ion", "demo123",
     "Aplicatia inactiva nu este disponibila.", true},
    {"ApplicationNotListed", "Necunoscuta", kCompany, "ion", "demo123",
     "Aplicatia Necunoscuta nu este disponibila.", true},
    {"OrbastelWithoutRoleRow", "Orbastel", kCompany, "Maria", "Parola1",
     "Aplicatia Orbastel, emitent Maria, nu are rol definit.", true},
    {"FenwokuWithNullRole", "Fenwoku", kCompany, "ion", "demo123",
     "Aplicatia Fenwoku, emitent ion, nu are rol definit.", true},
    {"RoleRuleIgnoresCaseOfKey", "ORBASTEL", kCompany, "Maria", "Parola1",
     "Aplicatia ORBASTEL, emitent Maria, nu are rol definit.", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, SignInRefused, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// A failure after the operator fields were filled (here the login log refuses the row) leaves
// them filled, keeps the dialog and the login strip, and a second press repeats everything.
TEST_F(SignInTest, LoginLogFailureKeepsTheDialogAndCanBeRetried) {
    // A check constraint that refuses any "in" row makes the log insert fail after the operator
    // fields are already filled.
    const QString addCheck = QStringLiteral(
        "alter table super_login_log_apl add constraint test_no_login check (actiune <> 'in')");
    const QString dropCheck =
        QStringLiteral("alter table super_login_log_apl drop constraint test_no_login");
    testenv::exec(testenv::companyDb(), addCheck);
    // The constraint goes again even when the test stops half-way.
    struct Restore {
        QString sql;
        bool needed = true;
        // Errors are swallowed so the destructor cannot throw, even while a failed assertion is
        // unwinding.
        ~Restore() {
            if (!needed) return;
            try {
                testenv::exec(testenv::companyDb(), sql);
            } catch (...) {
            }
        }
    } restore{dropCheck};

    ModalScript script;
    QStringList errorsAfterFirst;
    bool shownAfterFirst = false, shownAfterSecond = true;
    const ui::ModalResult result = openLogin(script, [&](TmLogin* d) {
        typeInto(d->Edit1, kCompany);
        typeInto(d->Edit2, "ion");
        typeInto(d->Edit3, "demo123");
        QTest::mouseClick(d->Button1, Qt::LeftButton);
        shownAfterFirst = d->isVisible();
        // Copied now, so the count at the end proves that the second press added no error.
        errorsAfterFirst = script.errors();
        // Fields filled before the failing step stay filled.
        EXPECT_EQ(dmCon->glUser, "ion");
        EXPECT_EQ(dmCon->glUserPass, "demo123");
        EXPECT_EQ(dmCon->glKalvo_company, kCompany);
        EXPECT_EQ(dmCon->glJasIP, "127.0.0.1:8080");
        // The password is kept, so the second press sends it again unchanged.
        EXPECT_EQ(d->Edit3->text(), "demo123");
        EXPECT_TRUE(wMenuKalvo->Layout1Login->isVisible());
        expectQueriesClosed();

        // Dropped while the dialog is still open so the retry finds the log working; needed is
        // cleared so the guard does not drop it a second time.
        testenv::exec(testenv::companyDb(), dropCheck);
        restore.needed = false;
        QTest::mouseClick(d->Button1, Qt::LeftButton);
        shownAfterSecond = d->isVisible();
    });

    ASSERT_EQ(errorsAfterFirst.size(), 1);
    EXPECT_TRUE(errorsAfterFirst[0].contains("test_no_login")) << errorsAfterFirst[0].toStdString();
    EXPECT_TRUE(shownAfterFirst);
    EXPECT_FALSE(shownAfterSecond);
    EXPECT_EQ(script.errors().size(), 1);
    EXPECT_EQ(result, ui::ModalResult::Ok);
    // The first attempt's insert was refused, so only the retry's row counts; the log is expected
    // to start empty.
    EXPECT_EQ(loginLogRows(), 1);
    EXPECT_TRUE(wMenuKalvo->Layout2Meniu->isVisible());
}

// A directory server that cannot be reached: the database component's own text, dialog open.
TEST_F(SignInTest, UnreachableDirectoryShowsTheConnectionError) {
    destroyModules();
    // Port 1 is not expected to have a listener, so the first directory connection fails.
    env_.set("WKALVO_DB_DIRECTORY_PORT", "1");
    createModules();
    ModalScript script;
    bool stillShown = false;
    signIn(script, {kCompany, "ion", "demo123"}, &stillShown);
    ASSERT_EQ(script.errors().size(), 1);
    // The error text comes from the database component and names the server's address.
    EXPECT_TRUE(script.errors()[0].contains("127.0.0.1")) << script.errors()[0].toStdString();
    EXPECT_TRUE(stillShown);
    // The directory was never reached, so conVyr keeps its placeholder database.
    EXPECT_EQ(dmCon->conVyr.database, "vyr1");
    expectQueriesClosed();
}

// ---- the report service's address -------------------------------------------------------------

struct JasCase {
    const char* name;
    QStringList rows;  // jas_ip of each row of eu, in order; a null QString is SQL null
    QString ip;
    QString protocol;
};

void PrintTo(const JasCase& c, std::ostream* os) { *os << c.name; }

class ReportServiceAddress : public SignInTest, public ::testing::WithParamInterface<JasCase> {};

TEST_P(ReportServiceAddress, SchemeFollowsThePort) {
    const JasCase& c = GetParam();
    // eu is emptied first, so the sign-in sees exactly the rows listed in the case.
    testenv::exec(testenv::companyDb(), "delete from eu");
    // A parameterised insert, so a null QString arrives as SQL null.
    for (const QString& ip : c.rows)
        testenv::query(testenv::companyDb(),
                       "insert into eu (denumire, jas_ip) values ('DEMO DISTRIBUTIE SRL', $1)",
                       {ip});
    ModalScript script;
    ASSERT_EQ(signIn(script, {kCompany, "ion", "demo123"}), ui::ModalResult::Ok)
        << script.errors().join('|').toStdString();
    EXPECT_EQ(dmCon->glJasIP, c.ip);
    EXPECT_EQ(dmCon->glJasProtocol, c.protocol);
}

// The scheme is http whenever "8080" appears anywhere in the address, even inside the host name
// with port 443; otherwise it is https. Only the first row is used, and a null address or no row
// gives an empty address with https.
const JasCase kJas[] = {
    {"Port8080", {"127.0.0.1:8080"}, "127.0.0.1:8080", "http"},
    {"Port443", {"rapoarte.demo.test:443"}, "rapoarte.demo.test:443", "https"},
    {"NoPort", {"rapoarte.demo.test"}, "rapoarte.demo.test", "https"},
    {"Port18080", {"10.0.0.5:18080"}, "10.0.0.5:18080", "http"},
    {"DigitsInHost", {"srv8080.demo.test:443"}, "srv8080.demo.test:443", "http"},
    {"FirstRowOfSeveral",
     {"rapoarte.demo.test:443", "127.0.0.1:8080"},
     "rapoarte.demo.test:443",
     "https"},
    {"NullAddress", {QString()}, "", "https"},
    {"NoRow", {}, "", "https"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReportServiceAddress, ::testing::ValuesIn(kJas),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the remembered login ---------------------------------------------------------------------

TEST_F(SignInTest, RememberedLoginRoundTrip) {
    ModalScript script;
    // First run: no file, empty boxes; a failed attempt is remembered.
    openLogin(script, [&](TmLogin* d) {
        EXPECT_EQ(d->Edit1->text(), "");
        EXPECT_EQ(d->Edit2->text(), "");
        EXPECT_EQ(d->Edit3->text(), "");
        typeInto(d->Edit1, kCompany);
        typeInto(d->Edit2, "ion");
        typeInto(d->Edit3, "gresit");
        // The wrong password is refused; the dialog is then closed with the window's box.
        QTest::mouseClick(d->Button1, Qt::LeftButton);
        d->close();
    });
    EXPECT_EQ(script.errors(), QStringList{"User, Password eronate."});
    EXPECT_EQ(remembered(homeFile("vyrmob.json")), (QStringList{kCompany, "ion"}));
    EXPECT_TRUE(wMenuKalvo->Layout1Login->isVisible());

    // The next run shows what was remembered; the password box starts empty.
    destroyModules();
    createModules();
    ModalScript again;
    bool stillShown = true;
    const ui::ModalResult result = openLogin(again, [&](TmLogin* d) {
        EXPECT_EQ(d->Edit1->text(), kCompany);
        EXPECT_EQ(d->Edit2->text(), "ion");
        EXPECT_EQ(d->Edit3->text(), "");
        // With company and code remembered, focus starts in the password box.
        EXPECT_EQ(d->focusWidget(), d->Edit3);
        typeInto(d->Edit3, "demo123");
        QTest::mouseClick(d->Button1, Qt::LeftButton);
        stillShown = d->isVisible();
    });
    EXPECT_TRUE(again.errors().isEmpty()) << again.errors().join('|').toStdString();
    EXPECT_EQ(result, ui::ModalResult::Ok);
    EXPECT_FALSE(stillShown);
    // The success writes the same two values again.
    EXPECT_EQ(remembered(homeFile("vyrmob.json")), (QStringList{kCompany, "ion"}));
}

// Closing the dialog leaves the strip; "Login" shows the dialog again, which reloads the file.
TEST_F(SignInTest, ClosedDialogCanBeOpenedAgain) {
    ModalScript script;
    EXPECT_EQ(openLogin(script, [](TmLogin* d) { d->close(); }), ui::ModalResult::Cancel);
    EXPECT_TRUE(wMenuKalvo->Layout1Login->isVisible());
    EXPECT_FALSE(wMenuKalvo->Layout2Meniu->isVisible());

    // Written while the dialog is closed; the next open must pick it up.
    writeRememberedLogin(kCompany, "Maria");
    openLogin(script, [](TmLogin* d) {
        EXPECT_EQ(d->Edit1->text(), kCompany);
        EXPECT_EQ(d->Edit2->text(), "Maria");
        d->close();
    });
    // The dialog went modal twice, once for each press.
    EXPECT_EQ(script.windows(), (QStringList{"mLogin", "mLogin"}));
    EXPECT_TRUE(script.errors().isEmpty());
}

// An unreadable remembered login: the loading error goes to the error box.
TEST_F(SignInTest, UnreadableRememberedLoginShowsTheError) {
    // Malformed JSON in the remembered-login file.
    writeFile(homeFile("vyrmob.json"), "{ not json");
    ModalScript script;
    openLogin(script, [](TmLogin* d) { d->close(); });
    ASSERT_EQ(script.errors().size(), 1);
    // The loading error names the file it could not read.
    EXPECT_TRUE(script.errors()[0].contains("vyrmob.json")) << script.errors()[0].toStdString();
}

}  // namespace
