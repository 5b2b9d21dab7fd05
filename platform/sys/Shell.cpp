/*
 * Supplies the real desktop shell and sleeper, and builds the PDF print command from settings.
 * shell() and sleeper() return whatever setShell/setSleeper installed, else a function-local real
 * object, so a null pointer falls back to the real one. printPdf asks pdfPrintCommand for the
 * words, takes the first as the program and starts it through shell(), so a test shell sees the
 * exact command.
 */
#include "platform/sys/Shell.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include "platform/sys/Os.h"
#include "platform/sys/Settings.h"
#include "platform/sys/Wait.h"

namespace sys {

namespace {

class DesktopShell : public Shell {
  public:
    void open(const QString& path) override { os::openWithDefaultProgram(path); }
    void start(const QString& program, const QStringList& arguments) override {
        os::startDetached(program, arguments);
    }
};

// The pause after a print job is a wait like any other: the windows stay painted meanwhile.
class ThreadSleeper : public Sleeper {
  public:
    void sleep(int milliseconds) override {
        if (milliseconds <= 0) return;
        QElapsedTimer clock;
        clock.start();
        // left is recomputed from the clock, so time spent in waitTick counts too: a 250 ms sleep
        // naps about 100, 100 and 50 ms, ticking after each.
        for (qint64 left = milliseconds; left > 0; left = milliseconds - clock.elapsed()) {
            QThread::msleep(static_cast<unsigned long>(qMin<qint64>(left, kWaitTickMs)));
            waitTick();
        }
    }
};

Shell*& currentShell() {
    static Shell* s = nullptr;
    return s;
}

Sleeper*& currentSleeper() {
    static Sleeper* s = nullptr;
    return s;
}

}  // namespace

Shell& shell() {
    static DesktopShell desktop;
    return currentShell() ? *currentShell() : desktop;
}

void setShell(Shell* s) { currentShell() = s; }

Sleeper& sleeper() {
    static ThreadSleeper real;
    return currentSleeper() ? *currentSleeper() : real;
}

void setSleeper(Sleeper* s) { currentSleeper() = s; }

QStringList pdfPrintCommand(const QString& path) {
    const QString configured =
        setting(QStringLiteral("print/pdf_command"), defaultPdfPrintCommand()).trimmed();
    // A setting of only blanks falls back to the default command instead of starting nothing.
    QStringList words =
        QProcess::splitCommand(configured.isEmpty() ? defaultPdfPrintCommand() : configured);
    const QString placeholder = QStringLiteral("{file}");
    bool placed = false;
    // Starts at 1, so "{file}" in the program word is never replaced.
    for (int i = 1; i < words.size(); ++i) {
        if (words[i].contains(placeholder)) {
            words[i].replace(placeholder, path);
            placed = true;
        }
    }
    if (!placed) words << path;
    return words;
}

void printPdf(const QString& path) {
    QStringList command = pdfPrintCommand(path);
    const QString program = command.takeFirst();
    shell().start(program, command);
}

}  // namespace sys
