#include "app/u_mLogin.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <stdexcept>

#include "connection/u_dmCon.h"
#include "platform/sys/AppTitle.h"
#include "platform/sys/HomePath.h"
#include "platform/sys/Os.h"
#include "platform/sys/Settings.h"
#include "platform/ui/ControlLink.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/Modal.h"
#include "platform/ui/Style.h"

TmLogin* mLogin = nullptr;

namespace {

using db::FieldDef;
using db::FieldType;

[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

void closeQuietly(db::Dataset& ds) {
    try {
        ds.close();
    } catch (...) {
        // Closing only drops rows held in memory; nothing worth reporting over the real error.
    }
}

}  // namespace

TmLogin::TmLogin(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("mLogin"));
    setWindowTitle(QStringLiteral("mLogin"));
    setFixedSize(415, 196);
    move(0, 0);

    Label1 = new QLabel(QStringLiteral("Company"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(24, 20, 80, 24);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(112, 20, 280, 24);

    Label2 = new QLabel(QStringLiteral("UserName"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(24, 56, 80, 24);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setGeometry(112, 56, 280, 24);

    Edit3 = new QLineEdit(this);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit3->setGeometry(112, 92, 280, 24);
    Edit3->setEchoMode(QLineEdit::Password);
    Edit3->setPlaceholderText(QStringLiteral("password"));

    Button1 = new QPushButton(QStringLiteral("Login"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(112, 136, 280, 36);
    Button1->setDefault(true);
    ui::style::tomatoWhilePressed(Button1);
    ui::setButtonModalResult(Button1, ui::ModalResult::Cancel);
    ui::onClick(Button1, [this] { Button1Click(); });

    setTabOrder(Button1, Edit1);
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Edit3);
    Edit3->setFocus();

    dsLogin.setFieldDefs({FieldDef::str(QStringLiteral("company"), 200),
                          FieldDef::str(QStringLiteral("userName"), 200)});
    LinkControlToField1 = new ui::ControlLink(Edit1, &dsLogin, QStringLiteral("company"), this);
    LinkControlToField2 = new ui::ControlLink(Edit2, &dsLogin, QStringLiteral("userName"), this);

    dsVyrMobil.setSql(QStringLiteral("select * from m_firma where nume_firma = :pNumeFirma ;"));
    dsVyrMobil.params().add(QStringLiteral("pNumeFirma"), FieldType::String);
    dsVyrMobil.setFieldDefs({
        FieldDef::str(QStringLiteral("nume_firma"), 200, true),
        FieldDef::of(QStringLiteral("ip"), FieldType::Memo),
        FieldDef::of(QStringLiteral("port"), FieldType::Integer),
        FieldDef::of(QStringLiteral("db_name"), FieldType::Memo),
        FieldDef::of(QStringLiteral("activ"), FieldType::Boolean),
    });
    if (dmCon) dsVyrMobil.connection = &dmCon->conVyrMob;
    NetHTTPClient1.options().service = QStringLiteral("Serverul de fisiere de sunet");
}

QString TmLogin::loginFile() {
    return QDir(sys::homePath()).filePath(QStringLiteral("vyrmob.json"));
}

const QStringList& TmLogin::soundFiles() {
    static const QStringList files{QStringLiteral("beepERR.mp3"), QStringLiteral("beepOK.mp3"),
                                   QStringLiteral("beepGata.mp3")};
    return files;
}

QString TmLogin::soundUrl(const QString& fileName) {
    return QStringLiteral("https://") +
           sys::setting(QStringLiteral("sounds/host"), QStringLiteral("localhost")) +
           QStringLiteral("/vyrSounds/") + fileName;
}

QString TmLogin::tlsRequiredMode(const QString& defined) {
    // A site that verifies the server's certificate keeps doing so; anything weaker becomes
    // "require".
    if (defined == QStringLiteral("verify-ca") || defined == QStringLiteral("verify-full"))
        return defined;
    return QStringLiteral("require");
}

QString TmLogin::applicationKey() const {
    return applicationKey_.isEmpty() ? sys::applicationTitle() : applicationKey_;
}

void TmLogin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;  // restored by the system, not shown by the program
    Edit3->setFocus();
    ui::guard([this] { FormShow(); });
}

void TmLogin::FormShow() {
    const QDir home(sys::homePath());
    NetHTTPClient1.options().timeoutMs =
        net::timeoutSetting(QStringLiteral("sounds/timeout_ms"), 60000);
    for (const QString& name : soundFiles()) {
        const QString path = home.filePath(name);
        // The file is made before the request, so a failed fetch is not tried again.
        if (!QFileInfo::exists(path)) NetHTTPClient1.getToFile(soundUrl(name), path);
    }
    if (QFileInfo::exists(loginFile())) dsLogin.loadFromFile(loginFile());
    dsLogin.open();
}

void TmLogin::Button1Click() {
    // 1. Remember what was typed, before any check, so a failed attempt is remembered too.
    // Both boxes are written here: a box whose editing was not finished (Enter pressed in it)
    // has not reached the table yet, and writing one box must not lose the other's text.
    const QString company = Edit1->text(), user = Edit2->text();
    dsLogin.open();
    if (!dsLogin.editing()) dsLogin.edit();  // a new row when the table is empty
    dsLogin.setValue(QStringLiteral("company"), company);
    dsLogin.setValue(QStringLiteral("userName"), user);
    dsLogin.post();
    dsLogin.saveToFile(loginFile());

    TdmCon& con = *dmCon;
    if (!dsVyrMobil.connection) dsVyrMobil.connection = &con.conVyrMob;

    // 2. TLS where the system requires it for the sign-in.
    if (sys::requireTlsForSignIn()) {
        for (db::Connection* c : {&con.conVyrMob, &con.conVyrGen, &con.conVyr})
            c->sslMode = tlsRequiredMode(c->sslMode);
    }

    const QString key = applicationKey();

    // 3. From the company lookup on, the queries are closed however the sign-in ends.
    struct CloseAtEnd {
        TmLogin& d;
        TdmCon& c;
        ~CloseAtEnd() {
            closeQuietly(c.dsAplicatieMob);
            closeQuietly(c.dsEmitent);
            closeQuietly(d.dsVyrMobil);
            closeQuietly(c.dsEu);
        }
    } closeAtEnd{*this, con};

    dsVyrMobil.close();
    dsVyrMobil.setParam(QStringLiteral("pNumeFirma"), company);
    dsVyrMobil.open();

    // 4.
    if (dsVyrMobil.isEmpty()) fail(QStringLiteral("Companie inexistenta"));

    // 5. The company connection follows the directory from now on, even if a check fails.
    dsVyrMobil.first();
    con.conVyr.server = dsVyrMobil.asString(QStringLiteral("ip"));
    con.conVyr.port = dsVyrMobil.isNull(QStringLiteral("port"))
                          ? 5432
                          : static_cast<int>(dsVyrMobil.asInteger(QStringLiteral("port")));
    con.conVyr.database = dsVyrMobil.asString(QStringLiteral("db_name"));

    // 6. Code, password and "not discontinued" are all tested by the query.
    con.dsEmitent.close();
    con.dsEmitent.setParam(QStringLiteral("pEmitent"), user);
    con.dsEmitent.setParam(QStringLiteral("pP"), Edit3->text());
    con.dsEmitent.open();
    if (con.dsEmitent.isEmpty()) fail(QStringLiteral("User, Password eronate"));

    // 7. The application must be listed as active for the company.
    con.dsAplicatieMob.close();
    con.dsAplicatieMob.setParam(QStringLiteral("pAplicatieMob"), key);
    con.dsAplicatieMob.open();
    if (con.dsAplicatieMob.isEmpty())
        fail(QStringLiteral("Aplicatia ") + key + QStringLiteral(" nu este disponibila"));

    // 8. The operator's role for this application.
    con.dsAplicatieMobEmitent.close();
    con.dsAplicatieMobEmitent.setParam(QStringLiteral("pAplicatieMob"), key);
    con.dsAplicatieMobEmitent.setParam(QStringLiteral("pEmitent"), user);
    con.dsAplicatieMobEmitent.open();
    con.glUserRol = con.dsAplicatieMobEmitent.isEmpty()
                        ? QString()
                        : con.dsAplicatieMobEmitent.asString(QStringLiteral("rol"));
    con.dsAplicatieMobEmitent.close();

    // 9. Only these two applications require a role.
    const QString lowerKey = key.toLower();
    if ((lowerKey == QStringLiteral("orbastel") || lowerKey == QStringLiteral("fenwoku")) &&
        con.glUserRol.isEmpty())
        fail(QStringLiteral("Aplicatia ") + key + QStringLiteral(", emitent ") + user +
             QStringLiteral(", nu are rol definit."));

    // 10.
    con.glKalvo_company = dsVyrMobil.asString(QStringLiteral("nume_firma"));
    con.glKalvo_userName = user;
    con.glUser = user;
    con.glUserPass = Edit3->text();

    // 11. The report service's address, from the company's own record.
    if (con.dsEu.isOpen())
        con.dsEu.refresh();
    else
        con.dsEu.open();
    con.dsEu.first();
    con.glJasIP = con.dsEu.isEmpty() ? QString() : con.dsEu.asString(QStringLiteral("jas_ip"));
    con.glJasProtocol = con.glJasIP.contains(QStringLiteral("8080")) ? QStringLiteral("http")
                                                                     : QStringLiteral("https");

    // 12. One row in the login log. The query is closed even when the insert fails, so the
    // next attempt starts from a clean table.
    {
        struct CloseLog {
            db::Query& q;
            ~CloseLog() { closeQuietly(q); }
        } closeLog{con.dsSuperLoginLogApl};
        con.dsSuperLoginLogApl.open();
        con.dsSuperLoginLogApl.append();
        con.dsSuperLoginLogApl.setValue(QStringLiteral("utiliz"), con.glUser);
        con.dsSuperLoginLogApl.setValue(QStringLiteral("aplic"), key);
        con.dsSuperLoginLogApl.setValue(QStringLiteral("actiune"), QStringLiteral("in"));
        con.dsSuperLoginLogApl.post();
    }

    // 13.
    Edit3->clear();

    // 14. The dialog closes with OK once this handler has returned.
    ui::setButtonModalResult(Button1, ui::ModalResult::Ok);
}
