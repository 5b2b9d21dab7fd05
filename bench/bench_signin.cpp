// Start-up to the visible login strip (every module of the program created, the main window
// shown and painted), and one successful sign-in through the login dialog's button against the
// local test server: the directory lookup and five company round trips, each over its own TLS
// session, and the remembered login written.
//
// The sign-in needs the test server: bash tools/testdb.sh start /tmp/kdb && source /tmp/kdb/env
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "app/ModuleRegistry.h"
#include "app/ProgramBlock.h"
#include "app/u_mLogin.h"
#include "app/u_wMenuKalvo.h"
#include "bench/BenchMain.h"
#include "connection/u_dmCon.h"
#include "platform/ui/Application.h"
#include "platform/ui/Modal.h"

namespace {

// Keeps the error boxes instead of showing them, so a failed sign-in stops the benchmark.
class QuietRunner : public ui::ModalRunner {
  public:
    ui::ModalResult showModal(QWidget*) override { return ui::ModalResult::Cancel; }
    void errorBox(const QString& text) override { errors << text; }
    void messageBox(const QString& text) override { errors << text; }
    bool confirm(const QString&) override { return false; }
    QString saveFileName(const ui::SaveDialogRequest&) override { return {}; }
    QStringList errors;
};

QString env(const char* name) {
    return QString::fromUtf8(std::getenv(name) ? std::getenv(name) : "");
}

void BM_StartUpToLoginStrip(benchmark::State& state) {
    for (auto _ : state) {
        app::ModuleRegistry registry;
        app::registerModules(registry);
        registry.createAll();
        QWidget* main = registry.mainWindow();
        app::makeMainWindow(main);
        main->show();
        QCoreApplication::processEvents();
        if (!wMenuKalvo || !wMenuKalvo->Layout1Login->isVisible()) {
            state.SkipWithError("the login strip is not shown");
            break;
        }
        // Painting what the operator sees first.
        benchmark::DoNotOptimize(main->grab());
        state.PauseTiming();
        registry.destroyAll();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUpToLoginStrip)->Unit(benchmark::kMillisecond);

void BM_SignIn(benchmark::State& state) {
    if (env("WKALVO_TEST_PGHOST").isEmpty() || env("WKALVO_DB_PASSWORD").isEmpty()) {
        state.SkipWithError("no test server: source the env file of tools/testdb.sh start");
        return;
    }
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("WKALVO_DB_VYR_PASSWORD", env("WKALVO_DB_PASSWORD").toUtf8());
    qputenv("WKALVO_DB_DIRECTORY_HOST", env("WKALVO_TEST_PGHOST").toUtf8());
    qputenv("WKALVO_DB_DIRECTORY_PORT", env("WKALVO_TEST_PGPORT").toUtf8());
    qputenv("WKALVO_DB_SSLMODE", "require");
    // The sound files are there already: the benchmark measures the sign-in, not a download.
    for (const QString& name : TmLogin::soundFiles()) {
        QFile f(QDir(home.path()).filePath(name));
        f.open(QIODevice::WriteOnly);
    }

    QuietRunner runner;
    ui::setModalRunner(&runner);
    {
        app::ModuleRegistry registry;
        registry.add(wMenuKalvo);
        registry.add(dmCon);
        registry.add(mLogin);
        registry.createAll();
        mLogin->setApplicationKey(QStringLiteral("wkalvo"));
        mLogin->show();
        const long long sessionsBefore = db::Connection::sessionsOpened();
        for (auto _ : state) {
            mLogin->Edit1->setText(QStringLiteral("DEMO DISTRIBUTIE SRL"));
            mLogin->Edit2->setText(QStringLiteral("ion"));
            mLogin->Edit3->setText(QStringLiteral("demo123"));
            mLogin->Button1->click();
            if (!runner.errors.isEmpty() || dmCon->glUser != QStringLiteral("ion")) {
                state.SkipWithError(runner.errors.join('|').toUtf8().constData());
                break;
            }
        }
        state.counters["sessions"] =
            benchmark::Counter(double(db::Connection::sessionsOpened() - sessionsBefore),
                               benchmark::Counter::kAvgIterations);
        mLogin->hide();
    }
    ui::setModalRunner(nullptr);
}
BENCHMARK(BM_SignIn)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::App app(argc, argv);
    return app.run();
}
