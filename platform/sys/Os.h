#pragma once
// Everything that differs between operating systems lives behind the functions of this header
// (and homePath() of HomePath.h); the rest of the program asks these and never tests the system
// itself.

#include <QString>
#include <QStringList>
#include <optional>

namespace sys {

// The running executable's full path; known before the application object exists, so the
// start-up copy can find the folder beside it.
QString executablePath();

// The sign-in requires TLS on the database connections only on Windows.
bool requireTlsForSignIn();
// Plays the other system's rule (tests of the sign-in); std::nullopt: this system's again.
void overrideRequireTlsForSignIn(std::optional<bool> rule);

// The print command used when the setting "print/pdf_command" is not given: the desktop PDF
// reader on Windows, the spooler elsewhere. "{file}" stands for the PDF's path.
QString defaultPdfPrintCommand();

// Why no window can be shown (no display on Linux and no platform chosen); empty when one can.
QString displayProblem();

namespace os {
// The operating system's own ways of starting things, used by the real shell (Shell.cpp).
void openWithDefaultProgram(const QString& path);
void startDetached(const QString& program, const QStringList& arguments);
}  // namespace os

}  // namespace sys
