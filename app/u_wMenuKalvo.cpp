/*
 * Builds the main window: a login strip with the version label on top, and below it a menu panel
 * that stays hidden until a sign-in succeeds. Button1 shows mLogin modally, and on an Ok result
 * the company and operator fields that the sign-in filled in dmCon are copied into the labels, the
 * strip is hidden and the menu is shown. The four menu buttons bring windows made by the module
 * registry to the front without making them modal; a window that does not exist is skipped.
 */
#include "app/u_wMenuKalvo.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/u_mLogin.h"
#include "connection/u_dmCon.h"
#include "orders/u_wCmdCKalvo.h"
#include "orders/u_wKalvoFact.h"
#include "orders/u_wKalvoPL.h"
#include "orders/u_wKalvoRute.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/Navigator.h"
#include "platform/ui/Style.h"

// The module registry stores the instance here before this constructor runs and empties it again
// when it frees the window.
TwMenuKalvo* wMenuKalvo = nullptr;

namespace {

// Every button is at least 40 pixels high and uses the pressed style; the login button drops that
// minimum so the fixed-height strip decides its height.
QPushButton* menuButton(const QString& name, const QString& caption, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setMinimumHeight(40);
    ui::style::tomatoWhilePressed(b);
    return b;
}

QLabel* label(const QString& name, const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    ui::style::bold(l);
    return l;
}

// Shows a window of the menu without making it modal; one already shown comes to the front.
void showWindow(QWidget* window) {
    // A window the registry never created leaves its button doing nothing.
    if (!window) return;
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

TwMenuKalvo::TwMenuKalvo(QWidget* parent) : ui::Form(QStringLiteral("wMenuKalvo"), parent) {
    setClientSize(331, 365);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    Layout1Login = new QWidget(this);
    Layout1Login->setObjectName(QStringLiteral("Layout1Login"));
    Layout1Login->setFixedHeight(57);
    auto* loginRow = new QHBoxLayout(Layout1Login);
    loginRow->setContentsMargins(8, 8, 8, 8);
    Button1 = menuButton(QStringLiteral("Button1"), QStringLiteral("Login"), Layout1Login);
    Button1->setMinimumHeight(0);
    Label1 = label(QStringLiteral("Label1"), QString::fromLatin1(kVersionText), Layout1Login);
    ui::style::tomatoText(Label1);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    loginRow->addWidget(Button1);
    loginRow->addWidget(Label1, 1);
    outer->addWidget(Layout1Login);

    Layout2Meniu = new QWidget(this);
    Layout2Meniu->setObjectName(QStringLiteral("Layout2Meniu"));
    auto* menu = new QVBoxLayout(Layout2Meniu);
    menu->setContentsMargins(8, 8, 8, 8);
    LabelCompany =
        label(QStringLiteral("LabelCompany"), QStringLiteral("LabelCompany"), Layout2Meniu);
    LabelUserName =
        label(QStringLiteral("LabelUserName"), QStringLiteral("LabelUserName"), Layout2Meniu);
    // The directory's company name and the operator code as they stand, never read as markup.
    ui::style::plainText(LabelCompany);
    ui::style::plainText(LabelUserName);
    Button2 = menuButton(QStringLiteral("Button2"), QStringLiteral(" Comenzi Kalvo"), Layout2Meniu);
    Button3 = menuButton(QStringLiteral("Button3"), QStringLiteral("Rute"), Layout2Meniu);
    Button4 = menuButton(QStringLiteral("Button4"), QStringLiteral("Puncte de lucru Kalvo"),
                         Layout2Meniu);
    Button5 = menuButton(QStringLiteral("Button5"), QStringLiteral("Facturi"), Layout2Meniu);
    for (QWidget* w : {static_cast<QWidget*>(LabelCompany), static_cast<QWidget*>(LabelUserName),
                       static_cast<QWidget*>(Button2), static_cast<QWidget*>(Button3),
                       static_cast<QWidget*>(Button4), static_cast<QWidget*>(Button5)})
        menu->addWidget(w);
    menu->addStretch(1);
    outer->addWidget(Layout2Meniu, 1);
    // Until the menu shows, the login strip stays at the top.
    outer->addStretch(0);

    ui::onClick(Button1, [this] { Button1Click(); });
    ui::onClick(Button2, [this] { Button2Click(); });
    ui::onClick(Button3, [this] { Button3Click(); });
    ui::onClick(Button4, [this] { Button4Click(); });
    ui::onClick(Button5, [this] { Button5Click(); });

    // Runs last, because it hides Layout2Meniu, which must already exist.
    FormCreate();
}

void TwMenuKalvo::FormCreate() { Layout2Meniu->hide(); }

void TwMenuKalvo::Button1Click() {
    // The result reaches mLoginModalResult when the dialog closes; mLogin switches its button to
    // Ok only at the end of a sign-in that passed every check.
    ui::showModal(mLogin, [this](ui::ModalResult result) { mLoginModalResult(result); });
}

void TwMenuKalvo::mLoginModalResult(ui::ModalResult result) {
    // Any other result keeps the login strip, so the operator can try again.
    if (result != ui::ModalResult::Ok) return;
    LabelCompany->setText(dmCon->glKalvo_company);
    LabelUserName->setText(dmCon->glKalvo_userName);
    // Nothing shows the strip again, so the menu stays for the rest of the run.
    Layout1Login->hide();
    Layout2Meniu->show();
}

void TwMenuKalvo::Button2Click() { showWindow(wCmdCKalvo); }

// Browse mode: the work-points window may have left the routes window in select mode.
void TwMenuKalvo::Button3Click() {
    if (!wKalvoRute) return;
    // Navigator visible, select button hidden and grid editable restore browse mode before the
    // window is shown.
    wKalvoRute->BindNavigator1->setVisible(true);
    wKalvoRute->ButtonSelecteaza->setVisible(false);
    wKalvoRute->setStringGrid1ReadOnly(false);
    showWindow(wKalvoRute);
}

void TwMenuKalvo::Button4Click() { showWindow(wKalvoPL); }

void TwMenuKalvo::Button5Click() { showWindow(wKalvoFact); }
