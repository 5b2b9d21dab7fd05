#pragma once
// Export of a dataset to a delimited text file: UTF-8 with BOM, CR LF after every line, a header
// line of quoted field names, text always quoted, dates in the regional short format.

#include <QString>

namespace db {

class Dataset;

// Writes the visible rows from the first, leaving the cursor on the last row. The file takes
// path's name only when complete (sys::ReplacingFile).
// Throws db::Error naming path and the system's reason when it cannot be written; an older file
// of that name then stays as it was, and the cursor where it was.
void exportCsv(Dataset& ds, const QString& path);

}  // namespace db
