#pragma once
// The per-user home folder where the program keeps its files: %APPDATA% on Windows, $HOME
// elsewhere, used directly.

#include <QString>

namespace sys {

QString homePath();

}  // namespace sys
