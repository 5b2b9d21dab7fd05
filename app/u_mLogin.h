#pragma once
// The login dialog: remembers the last company and operator, fetches the sound files that are
// missing, and on "Login" signs the operator in against the central directory and the company
// database, filling the operator fields of dmCon. Shown modally by the main window.

#include <QDialog>
#include <QString>

#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/net/Http.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

namespace ui {
class ControlLink;
}

class TmLogin : public QDialog {
    Q_OBJECT
  public:
    explicit TmLogin(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* Edit1;  // company
    QLabel* Label2;
    QLineEdit* Edit2;  // operator code
    QLineEdit* Edit3;  // password, bound to nothing
    QPushButton* Button1;

    // The remembered login ("vyrmob.json"): company and userName, never the password.
    db::MemTable dsLogin{QStringLiteral("dsLogin")};
    ui::ControlLink* LinkControlToField1;  // Edit1 <-> company
    ui::ControlLink* LinkControlToField2;  // Edit2 <-> userName
    // The company lookup in the central directory, over dmCon->conVyrMob.
    db::Query dsVyrMobil{QStringLiteral("dsVyrMobil")};
    net::HttpClient NetHTTPClient1;

    void FormShow();
    void Button1Click();

    // The key under which the company database must list this application: the application
    // title, unless another one was given (the same program run under another title).
    QString applicationKey() const;
    void setApplicationKey(const QString& key) { applicationKey_ = key; }

    // The SSL mode a connection gets where the sign-in requires TLS: at least "require",
    // never weaker than the mode it was defined with.
    static QString tlsRequiredMode(const QString& defined);

    // Files of the per-user home folder.
    static QString loginFile();  // "vyrmob.json"
    static const QStringList& soundFiles();
    // "https://" + the setting "sounds/host" + "/vyrSounds/" + file name.
    static QString soundUrl(const QString& fileName);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QString applicationKey_;
};

extern TmLogin* mLogin;
