#include "app/ProgramBlock.h"

#include <QTextStream>
#include <cstdio>
#include <memory>

#include "app/u_mLogin.h"
#include "app/u_wMenuKalvo.h"
#include "connection/u_dmCon.h"
#include "documents/VyrWebReportService.h"
#include "documents/u_fmxProcedures.h"
#include "filter/u_mFilterDs.h"
#include "orders/u_dmEDI.h"
#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "orders/u_wDocPozAvzC.h"
#include "orders/u_wDocPozCmdC.h"
#include "orders/u_wDocPozFactCI.h"
#include "orders/u_wEstiSigur.h"
#include "orders/u_wKalvoDialogGenAvzC.h"
#include "orders/u_wKalvoFact.h"
#include "orders/u_wKalvoPL.h"
#include "orders/u_wKalvoRute.h"
#include "orders/u_wLipsaStocPeRuta.h"
#include "platform/sys/AppTitle.h"
#include "platform/sys/Os.h"
#include "platform/sys/StartUpCopy.h"
#include "platform/ui/Application.h"
#include "platform/ui/ErrorBox.h"

#ifndef WKALVO_VERSION
#define WKALVO_VERSION "1.0.0.0"
#endif

namespace app {

void registerModules(ModuleRegistry& registry) {
    // One line per module, in the order of creation; the first window becomes the main window.
    registry.add(wMenuKalvo);
    registry.add(dmCon);
    registry.add(mLogin);
    registry.add(wCmdCKalvo);
    registry.add(dmKalvo);
    registry.add(wDocPozCmdC);
    registry.add(wDocPozAvzC);
    registry.add(wDocPozFactCI);
    registry.add(fmxProcedures);
    registry.add(dmEDI);
    registry.add(wEstiSigur);
    registry.add(wKalvoRute);
    registry.add(wKalvoPL);
    registry.add(wKalvoFact);
    registry.add(wKalvoDialogGenAvzC);
    registry.add(mFilterDs);
    registry.add(wLipsaStocPeRuta);
}

void makeMainWindow(QWidget* window) {
    // Only the main window takes part in "last window closed": closing it ends the loop even
    // while other windows are shown, and closing any of those only hides it.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) w->setAttribute(Qt::WA_QuitOnClose, w == window);
    QApplication::setQuitOnLastWindowClosed(true);
}

namespace {

void printError(const QString& message) {
    QTextStream(stderr) << "wKalvo: " << message << Qt::endl;
}

}  // namespace

int runProgram(int argc, char** argv) {
    // Whatever a deployment put beside the executable is in the home folder before anything else.
    QString startUpFailure;
    try {
        sys::runStartUpCopy();
    } catch (...) {
        startUpFailure = ui::errorMessage(std::current_exception());
    }

    const QString noDisplay = sys::displayProblem();
    if (!noDisplay.isEmpty()) {
        if (!startUpFailure.isEmpty()) printError(startUpFailure);
        printError(noDisplay);
        return 1;
    }

    ui::Application application(argc, argv);
    // The title is what the platform derives from the executable's name; nothing else sets it.
    QCoreApplication::setApplicationName(sys::applicationTitle());
    QCoreApplication::setApplicationVersion(QStringLiteral(WKALVO_VERSION));

    if (!startUpFailure.isEmpty()) {
        printError(startUpFailure);
        ui::showErrorBox(startUpFailure);
        return 1;
    }

    // The report service's interface and records are registered before any module exists.
    VyrWebReportService::RegisterReportServiceTypes();

    ModuleRegistry registry;
    registerModules(registry);
    std::unique_ptr<QWidget> plainWindow;
    try {
        registry.createAll();
    } catch (...) {
        const QString message = ui::errorMessage(std::current_exception());
        printError(message);
        ui::showErrorBox(message);
        return 1;
    }

    QWidget* mainWindow = registry.mainWindow();
    if (!mainWindow) {
        // Until the menu window exists the program shows an empty main window.
        plainWindow = std::make_unique<QWidget>();
        plainWindow->setWindowTitle(sys::applicationTitle());
        plainWindow->resize(331, 365);
        mainWindow = plainWindow.get();
    }
    makeMainWindow(mainWindow);
    mainWindow->show();
    return QApplication::exec();
}

}  // namespace app
