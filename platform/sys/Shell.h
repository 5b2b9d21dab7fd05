#pragma once
// The desktop shell and the pause between print jobs. Both go through a replaceable object so
// tests record what would be started and how long the program would sleep, and nothing starts.

#include <QString>
#include <QStringList>

namespace sys {

class Shell {
  public:
    virtual ~Shell() = default;
    // Opens a file with the desktop's default program. The outcome is not reported: a missing
    // program or file goes unnoticed, as with the desktop's own shell.
    virtual void open(const QString& path) = 0;
    // Starts a program with its arguments, each passed as one argument (never through a
    // command interpreter); does not wait for it.
    virtual void start(const QString& program, const QStringList& arguments) = 0;
};

class Sleeper {
  public:
    virtual ~Sleeper() = default;
    virtual void sleep(int milliseconds) = 0;
};

// The shell and sleeper in use; setShell / setSleeper with nullptr restore the real ones.
Shell& shell();
void setShell(Shell* s);
Sleeper& sleeper();
void setSleeper(Sleeper* s);

// The configured PDF print command for path: the program first, then its arguments. Taken from
// the setting "print/pdf_command" (default: defaultPdfPrintCommand()), split like a command line
// (double quotes group words); "{file}" inside any word is replaced by path, and path is added
// as the last argument when no word holds "{file}".
QStringList pdfPrintCommand(const QString& path);

// Starts the PDF print command for path through the shell; does not wait.
void printPdf(const QString& path);

// Sleeps through the sleeper in use.
inline void sleepMs(int milliseconds) { sleeper().sleep(milliseconds); }

}  // namespace sys
