#pragma once
// The sign-in as the program runs it: the main window, the connection module and the login
// dialog created in their order, a private home folder, the settings pointing at the test
// servers (TLS required) and an HTTPS peer serving the sound files.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "app/ModuleRegistry.h"
#include "app/u_mLogin.h"
#include "app/u_wMenuKalvo.h"
#include "connection/u_dmCon.h"
#include "tests/peers/HttpPeer.h"
#include "tests/support/ModalScript.h"
#include "tests/support/TestEnv.h"

class QLineEdit;

// Environment variables set for one test and put back afterwards.
class ScopedEnv {
  public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv();
    void set(const QByteArray& name, const QString& value);
    void unset(const QByteArray& name);

  private:
    void remember(const QByteArray& name);
    QList<QPair<QByteArray, QByteArray>> saved_;  // null value: was not set
};

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);
// Replaces a box's text the way an operator does: focus, select all, type.
void typeInto(QLineEdit* edit, const QString& text);

// What the operator types into the dialog and how the attempt ends.
struct Attempt {
    QString company;
    QString user;
    QString password;
    bool pressEnter = false;  // Enter in the password box instead of a click on "Login"
};

class SignInTest : public DbTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the three modules as the program block does (menu, connection module, login).
    void createModules();
    // Every module of the program, as the program block registers them.
    void createProgram();
    void destroyModules();

    QString homeFile(const QString& name) const;
    // Writes a remembered login as the dialog would.
    void writeRememberedLogin(const QString& company, const QString& userName);

    // Presses "Login" on the main window; while the dialog is shown, inDialog runs (it may
    // type, click, close the window). Returns the result the menu received.
    ui::ModalResult openLogin(testsupport::ModalScript& script,
                              const std::function<void(TmLogin*)>& inDialog);
    // Presses "Login" on the main window, types the attempt into the real dialog and presses
    // its "Login". dialogStillShown tells whether the dialog stayed open after the press.
    ui::ModalResult signIn(testsupport::ModalScript& script, const Attempt& attempt,
                           bool* dialogStillShown = nullptr);

    int loginLogRows() const;
    // The directory's row for a company: ip, port, db_name.
    QStringList directoryRow(const QString& company) const;

    QTemporaryDir home_;
    ScopedEnv env_;
    std::unique_ptr<peers::HttpPeer> sounds_;
    std::unique_ptr<app::ModuleRegistry> modules_;
};

inline const QString kCompany = QStringLiteral("DEMO DISTRIBUTIE SRL");
