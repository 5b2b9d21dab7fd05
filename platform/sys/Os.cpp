/*
 * Gathers operating-system specifics behind one interface: where the running executable lives,
 * whether sign-in must use TLS, the default PDF print command, whether a display is available, and
 * how to open a file or start a program without waiting. The only shared state is the TLS rule
 * override, which every later call of requireTlsForSignIn reads until it is cleared again.
 */
#include "platform/sys/Os.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <iterator>

#include "platform/sys/HomePath.h"

#ifdef Q_OS_WIN
// shellapi.h needs the types of windows.h, so windows.h comes first.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#endif

namespace sys {

QString homePath() {
#ifdef Q_OS_WIN
    const QString appData = qEnvironmentVariable("APPDATA");
    if (!appData.isEmpty()) return QDir::fromNativeSeparators(appData);
#endif
    const QString home = qEnvironmentVariable("HOME");
    return home.isEmpty() ? QDir::homePath() : home;
}

QString executablePath() {
    // With an application object Qt supplies the path; without one, the path comes from the
    // system.
    if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
#if defined(Q_OS_WIN)
    wchar_t buf[32768];
    const DWORD n = GetModuleFileNameW(nullptr, buf, DWORD(std::size(buf)));
    // Only the n characters GetModuleFileNameW reports are converted, so the rest of the buffer is
    // ignored.
    return QDir::fromNativeSeparators(QString::fromWCharArray(buf, int(n)));
#elif defined(Q_OS_LINUX)
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
#else
    // Elsewhere the path is empty, which applicationTitleFor turns into an empty title.
    return QString();
#endif
}

namespace {
// Empty: the platform rule applies.
std::optional<bool> tlsRuleOverride;
}

bool requireTlsForSignIn() {
    if (tlsRuleOverride) return *tlsRuleOverride;
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

// Passing std::nullopt clears the override and restores the platform rule.
void overrideRequireTlsForSignIn(std::optional<bool> rule) { tlsRuleOverride = rule; }

QString defaultPdfPrintCommand() {
#ifdef Q_OS_WIN
    return QStringLiteral("AcroRd32.exe /t {file}");
#else
    return QStringLiteral("lp {file}");
#endif
}

QString displayProblem() {
#if defined(Q_OS_LINUX)
    // An explicitly chosen platform plugin, such as offscreen, needs no display, so nothing is
    // reported.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return QString();
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QString();
    return QStringLiteral(
        "niciun ecran: nici DISPLAY, nici WAYLAND_DISPLAY nu este setat (pentru a rula fara "
        "ecran setati QT_QPA_PLATFORM, de exemplu QT_QPA_PLATFORM=offscreen)");
#else
    return QString();
#endif
}

namespace os {

#ifdef Q_OS_WIN
namespace {
// One argument as the C runtime of the started program will split it again.
QString quoteWindowsArgument(const QString& arg) {
    const bool plainOption = (arg.startsWith('/') || arg.startsWith('-')) && !arg.contains(' ') &&
                             !arg.contains('\t') && !arg.contains('"');
    if (plainOption) return arg;
    QString out = QStringLiteral("\"");
    int backslashes = 0;
    for (const QChar c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"')
            out += QString(backslashes * 2 + 1, '\\');
        else
            out += QString(backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out += QString(backslashes * 2, '\\');
    out += '"';
    return out;
}
}  // namespace

void openWithDefaultProgram(const QString& path) {
    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
    ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_HIDE);
}

void startDetached(const QString& program, const QStringList& arguments) {
    QStringList quoted;
    for (const QString& a : arguments) quoted << quoteWindowsArgument(a);
    const std::wstring file = program.toStdWString();
    // The quoted arguments join with single spaces into the one parameter string ShellExecuteW
    // takes.
    const std::wstring params = quoted.join(' ').toStdWString();
    ShellExecuteW(nullptr, L"open", file.c_str(), params.c_str(), nullptr, SW_HIDE);
}
#else
void openWithDefaultProgram(const QString& path) {
#ifdef Q_OS_MACOS
    QProcess::startDetached(QStringLiteral("open"), {path});
#else
    QProcess::startDetached(QStringLiteral("xdg-open"), {path});
#endif
}

void startDetached(const QString& program, const QStringList& arguments) {
    // QProcess hands the list over argument by argument, so no quoting is needed here.
    QProcess::startDetached(program, arguments);
}
#endif

}  // namespace os

}  // namespace sys
