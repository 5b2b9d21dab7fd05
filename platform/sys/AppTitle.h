#pragma once
// The application title. Nothing in the program sets it: it is derived from the executable's
// file name, and the sign-in sends it to the company database as the application key.

#include <QString>

namespace sys {

// The file name without its folder ("/" or "\"), cut before its first ".", every character after
// the first lower-cased: "C:\\apps\\wKalvo.exe" -> "wkalvo".
QString applicationTitleFor(const QString& executablePath);

// The title of the running program.
QString applicationTitle();

}  // namespace sys
