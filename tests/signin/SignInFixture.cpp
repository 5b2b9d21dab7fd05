/*
 * Provides the shared fixture for the sign-in tests. ScopedEnv records each environment variable's
 * earlier value before changing it, and its destructor puts them all back. The small helpers read
 * and write files and type into the real widgets. SignInTest gives each test a private HOME,
 * points the settings at the test servers with TLS required, and starts an HTTPS peer that serves
 * the sound files, all before the modules are created, because the connection module reads the
 * settings when it is constructed. openLogin and signIn press the menu's button and run the
 * caller's steps from the ModalScript callback while the dialog is modal.
 */
#include "tests/signin/SignInFixture.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "app/ProgramBlock.h"
#include "platform/db/MemTable.h"
#include "tests/peers/Certificates.h"

// Walks backwards through the saved values. Because remember records only a name's first value,
// each variable gets back what it held before this object touched it. A null saved value means the
// variable was not set, so it is unset again.
ScopedEnv::~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second.isNull())
            qunsetenv(it->first.constData());
        else
            qputenv(it->first.constData(), it->second);
    }
}

// Only the first call for a name records anything, so two set calls on one name still restore the
// original value, not the one in between.
void ScopedEnv::remember(const QByteArray& name) {
    for (const auto& s : saved_)
        if (s.first == name) return;
    // An unset variable is stored as a default-constructed, null QByteArray, which the destructor
    // reads as "was not set".
    saved_.append({name, qEnvironmentVariableIsSet(name.constData()) ? qgetenv(name.constData())
                                                                     : QByteArray()});
}

void ScopedEnv::set(const QByteArray& name, const QString& value) {
    // remember must run before the change; otherwise the recorded value would already be the new
    // one.
    remember(name);
    qputenv(name.constData(), value.toUtf8());
}

void ScopedEnv::unset(const QByteArray& name) {
    remember(name);
    qunsetenv(name.constData());
}

// A file that cannot be opened reads as an empty array, the same as an empty file.
QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // On failure ASSERT_TRUE returns from this void helper and nothing is written; the fatal
    // failure is recorded for the calling test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

void typeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    // With empty text, one Backspace removes the selected old text; keyClicks with an empty string
    // would type nothing and leave the old text in place.
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, text);
}

void SignInTest::SetUp() {
    DbTest::SetUp();
    // If DbTest::SetUp already failed fatally, the rest would configure modules against a database
    // that is not there.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(home_.isValid());
    // A temporary HOME keeps the remembered-login file and any settings file separate for each
    // test.
    env_.set("HOME", home_.path());
    env_.set("WKALVO_DB_VYR_PASSWORD", testenv::password());
    env_.set("WKALVO_DB_DIRECTORY_HOST", testenv::host());
    env_.set("WKALVO_DB_DIRECTORY_PORT", QString::number(testenv::port()));
    env_.set("WKALVO_DB_SSLMODE", QStringLiteral("require"));
    // Unset so the connection module falls back to its built-in placeholder host and default
    // operator password, whatever the developer's shell holds.
    for (const char* key : {"WKALVO_DB_PLACEHOLDER_HOST", "WKALVO_LOGIN_DEFAULT_PASSWORD"})
        env_.unset(key);

    sounds_ = std::make_unique<peers::HttpPeer>(peers::HttpPeer::Scheme::Https);
    // Each sound file the login module lists is answered under /vyrSounds/ with status 200, type
    // audio/mpeg and a body of "ID3 " followed by the name; the host and CA settings below make
    // the program fetch them from this peer over HTTPS.
    for (const QString& name : TmLogin::soundFiles())
        sounds_->answer(("/vyrSounds/" + name).toUtf8(),
                        peers::Answer(200, "ID3 " + name.toUtf8(), "audio/mpeg"));
    env_.set("WKALVO_SOUNDS_HOST", sounds_->hostAndPort());
    env_.set("WKALVO_TLS_CA_FILE", peers::testCertificates().caFile);

    // Comes last because the modules read the settings above when they are created.
    createModules();
}

void SignInTest::TearDown() {
    // The modules go first so nothing still uses the peer when it stops; sounds_ is null if SetUp
    // returned early. env_ restores the environment later, in its own destructor.
    destroyModules();
    if (sounds_) sounds_->stop();
}

void SignInTest::createModules() {
    // Registered in the program block's order (menu, connection module, login) and then created
    // together. The application key is set afterwards and replaces the one the dialog started
    // with.
    modules_ = std::make_unique<app::ModuleRegistry>();
    modules_->add(wMenuKalvo);
    modules_->add(dmCon);
    modules_->add(mLogin);
    modules_->createAll();
    mLogin->setApplicationKey(QStringLiteral("wkalvo"));
    wMenuKalvo->show();
}

// Like createModules, but registers every module through app::registerModules and shows the
// registry's main window.
void SignInTest::createProgram() {
    modules_ = std::make_unique<app::ModuleRegistry>();
    app::registerModules(*modules_);
    modules_->createAll();
    mLogin->setApplicationKey(QStringLiteral("wkalvo"));
    modules_->mainWindow()->show();
}

// Destroying the registry destroys the modules. Tests call this before changing a setting and then
// call createModules, so the new value is read.
void SignInTest::destroyModules() { modules_.reset(); }

QString SignInTest::homeFile(const QString& name) const {
    return QDir(home_.path()).filePath(name);
}

void SignInTest::writeRememberedLogin(const QString& company, const QString& userName) {
    db::MemTable t;
    // Uses the dialog's own field definitions so the file has the layout the dialog loads. Only
    // company and userName are filled; no password is stored.
    t.setFieldDefs(mLogin->dsLogin.fieldDefs());
    t.open();
    t.append();
    t.setValue(QStringLiteral("company"), company);
    t.setValue(QStringLiteral("userName"), userName);
    t.post();
    t.saveToFile(homeFile(QStringLiteral("vyrmob.json")));
}

ui::ModalResult SignInTest::openLogin(testsupport::ModalScript& script,
                                      const std::function<void(TmLogin*)>& inDialog) {
    ui::ModalResult received = ui::ModalResult::None;
    // The script runs this callback when the window named mLogin goes modal, and inDialog runs
    // while the dialog is shown. Returning None leaves the outcome to what inDialog did: a
    // successful press or close().
    script.onModal(QStringLiteral("mLogin"), [&](QWidget* w) {
        EXPECT_EQ(w, mLogin);
        EXPECT_TRUE(w->isVisible());
        inDialog(mLogin);
        return ui::ModalResult::None;
    });
    // The menu's result procedure runs after the dialog closed; watch what it is given by the
    // labels and strips it changes, and by the dialog's own modal result.
    QTest::mouseClick(wMenuKalvo->Button1, Qt::LeftButton);
    // The menu click returns only after the modal dialog has closed. Any result other than Ok,
    // such as a close with the window's box, is reported as Cancel.
    received = ui::modalResult(mLogin) == ui::ModalResult::Ok ? ui::ModalResult::Ok
                                                              : ui::ModalResult::Cancel;
    return received;
}

ui::ModalResult SignInTest::signIn(testsupport::ModalScript& script, const Attempt& a,
                                   bool* dialogStillShown) {
    return openLogin(script, [&](TmLogin* d) {
        typeInto(d->Edit1, a.company);
        typeInto(d->Edit2, a.user);
        typeInto(d->Edit3, a.password);
        // Enter in the password box and a click on Login are both exercised, so the cases can
        // check that each path signs in.
        if (a.pressEnter)
            QTest::keyClick(d->Edit3, Qt::Key_Return);
        else
            QTest::mouseClick(d->Button1, Qt::LeftButton);
        // Read right after the press: a successful sign-in has already hidden the dialog, while a
        // refusal leaves it visible.
        if (dialogStillShown) *dialogStillShown = d->isVisible();
    });
}

int SignInTest::loginLogRows() const {
    // Counts the company database's login log; tests compare the count before and after an
    // attempt.
    return testenv::scalar(testenv::companyDb(),
                           QStringLiteral("select count(*) from super_login_log_apl"))
        .toInt();
}

QStringList SignInTest::directoryRow(const QString& company) const {
    // Matches nume_firma exactly through the $1 parameter. A company with no row gives an empty
    // list, so callers check for three values before indexing.
    const testenv::Rows rows = testenv::query(
        testenv::directoryDb(),
        QStringLiteral("select ip, port, db_name from m_firma where nume_firma = $1"), {company});
    return rows.isEmpty() ? QStringList() : rows.first();
}
