#pragma once
// The start-up copy: whatever a deployment places in the folder "StartUp" beside the executable
// (sound files, a remembered login) is copied into the per-user home folder before any window
// exists. Existing files are never overwritten.

#include <QString>

#include "platform/sys/IoError.h"

namespace sys {

// Copies every entry of source (hidden and system entries included) to the same relative place
// under target, recursively; a file whose name exists under target is left as it is, and a folder
// that cannot be created under target (a file holds its name) is passed over with its contents.
// Nothing happens when source does not exist. Throws IoError naming the file that could not be
// copied, or target when it cannot be created.
void copyTreeWithoutOverwriting(const QString& source, const QString& target);

// The program's start-up copy: "StartUp" beside the executable into homePath().
void runStartUpCopy();

}  // namespace sys
