#pragma once
// Export of a dataset to a delimited text file: UTF-8 with BOM, CR LF after every line, a header
// line of quoted field names, text always quoted, dates in the regional short format.

#include <QString>

namespace db {

class Dataset;

// Writes the visible rows from the first, leaving the cursor on the last row. Throws db::Error
// when the file cannot be written.
void exportCsv(Dataset& ds, const QString& path);

}  // namespace db
