// The registry of windows and data modules: created in the order registered, once each, each in
// its global reference before its construction goes on; the first window is the main window,
// closing it ends the loop, closing another only hides it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <stdexcept>

#include "app/ModuleRegistry.h"
#include "app/ProgramBlock.h"
#include "platform/db/Connection.h"
#include "platform/ui/Form.h"

namespace {

QStringList& events() {
    static QStringList e;
    return e;
}

class TdmFirst;
class TwMain;
class TdmSecond;
class TwOther;
TdmFirst* dmFirst = nullptr;
TwMain* wMain = nullptr;
TdmSecond* dmSecond = nullptr;
TwOther* wOther = nullptr;

// Each constructor checks that its global reference already holds it, as a creation handler
// relies on.
class TdmFirst : public QObject {
  public:
    TdmFirst() { events() << QString("dmFirst %1").arg(dmFirst == this ? "in ref" : "not in ref"); }
    ~TdmFirst() override { events() << "~dmFirst"; }
};

class TwMain : public ui::Form {
  public:
    TwMain() : ui::Form("wMain") {
        events() << QString("wMain %1").arg(wMain == this ? "in ref" : "not in ref");
    }
    ~TwMain() override { events() << "~wMain"; }
};

class TdmSecond : public QObject {
  public:
    TdmSecond() {
        // An earlier module is reachable; a later one is not made yet.
        events() << QString("dmSecond sees wMain=%1 wOther=%2")
                        .arg(wMain ? "yes" : "no", wOther ? "yes" : "no");
    }
    ~TdmSecond() override { events() << "~dmSecond"; }
};

class TwOther : public ui::Form {
  public:
    TwOther() : ui::Form("wOther") { events() << "wOther"; }
    ~TwOther() override { events() << "~wOther"; }
};

void registerTestModules(app::ModuleRegistry& r) {
    r.add(dmFirst);
    r.add(wMain);
    r.add(dmSecond);
    r.add(wOther);
}

TEST(Registry, CreatesInOrderOnceEachAndFreesLastFirst) {
    events().clear();
    {
        app::ModuleRegistry r;
        registerTestModules(r);
        EXPECT_EQ(wMain, nullptr) << "registering creates nothing";
        r.createAll();
        EXPECT_EQ(events(), QStringList({"dmFirst in ref", "wMain in ref",
                                         "dmSecond sees wMain=yes wOther=no", "wOther"}));
        EXPECT_EQ(r.mainWindow(), wMain);  // the first module that is not a data module
        TwMain* first = wMain;
        r.createAll();
        EXPECT_EQ(wMain, first);
        EXPECT_EQ(events().size(), 4);
        events().clear();
    }
    EXPECT_EQ(events(), QStringList({"~wOther", "~dmSecond", "~wMain", "~dmFirst"}));
    EXPECT_EQ(dmFirst, nullptr);
    EXPECT_EQ(wMain, nullptr);
    EXPECT_EQ(wOther, nullptr);
}

class TwBroken : public QWidget {
  public:
    TwBroken() { throw std::runtime_error("cannot make the window"); }
};
TwBroken* wBroken = nullptr;

TEST(Registry, AFailingConstructorStopsTheCreationAndLeavesItsReferenceEmpty) {
    events().clear();
    app::ModuleRegistry r;
    r.add(dmFirst);
    r.add(wBroken);
    r.add(wOther);
    EXPECT_THROW(r.createAll(), std::runtime_error);
    EXPECT_NE(dmFirst, nullptr);
    EXPECT_EQ(wBroken, nullptr);
    EXPECT_EQ(wOther, nullptr);
    EXPECT_EQ(r.mainWindow(), nullptr);
}

TEST(Registry, ClosingTheMainWindowEndsTheLoopClosingAnotherOnlyHidesIt) {
    app::ModuleRegistry r;
    registerTestModules(r);
    r.createAll();
    app::makeMainWindow(r.mainWindow());
    wMain->show();
    wOther->show();
    bool otherHiddenWhileRunning = false;
    QTimer::singleShot(0, wOther, [&] {
        wOther->close();
        otherHiddenWhileRunning = !wOther->isVisible();
        QTimer::singleShot(0, wMain, [] { wMain->close(); });
    });
    // Only a loop that never ends would need this.
    QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(2); });
    const int rc = QApplication::exec();
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(otherHiddenWhileRunning);
    EXPECT_NE(wOther, nullptr);  // hidden, not freed
    EXPECT_FALSE(wMain->isVisible());
}

TEST(Registry, ClosingTheMainWindowEndsTheLoopWhileOtherWindowsAreShown) {
    app::ModuleRegistry r;
    registerTestModules(r);
    r.createAll();
    app::makeMainWindow(r.mainWindow());
    wMain->show();
    wOther->show();
    QTimer::singleShot(0, wMain, [] { wMain->close(); });
    QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(2); });
    EXPECT_EQ(QApplication::exec(), 0);  // 2 when the shown window kept the program running
}

TEST(Program, CreatesAllSeventeenModulesInTheFixedOrderWithoutTouchingTheDatabase) {
    const QStringList order = {
        "wMenuKalvo",  "dmCon",           "mLogin",        "wCmdCKalvo",    "dmKalvo",
        "wDocPozCmdC", "wDocPozAvzC",     "wDocPozFactCI", "fmxProcedures", "dmEDI",
        "wEstiSigur",  "wKalvoRute",      "wKalvoPL",      "wKalvoFact",    "wKalvoDialogGenAvzC",
        "mFilterDs",   "wLipsaStocPeRuta"};
    const long long sessionsBefore = db::Connection::sessionsOpened();
    app::ModuleRegistry r;
    app::registerModules(r);
    EXPECT_EQ(r.size(), int(order.size()));
    ASSERT_NO_THROW(r.createAll());
    QStringList created;
    for (QObject* m : r.modules()) created << m->objectName();
    EXPECT_EQ(created, order);
    ASSERT_NE(r.mainWindow(), nullptr);
    EXPECT_EQ(r.mainWindow()->objectName(), "wMenuKalvo");
    // No creation handler reaches a server.
    EXPECT_EQ(db::Connection::sessionsOpened(), sessionsBefore);
    // Creating again makes nothing new.
    r.createAll();
    EXPECT_EQ(int(r.modules().size()), int(order.size()));
}

}  // namespace
