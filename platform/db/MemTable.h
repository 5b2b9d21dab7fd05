#pragma once
// An in-memory table with declared fields; saved to and loaded from a JSON file.

#include "platform/db/Dataset.h"

namespace db {

class MemTable : public Dataset {
    Q_OBJECT
public:
    explicit MemTable(const QString& name = QString(), QObject* parent = nullptr);

    // Writes every row as JSON, replacing the file; throws db::Error when it cannot.
    void saveToFile(const QString& path);
    // Replaces the rows with those of the file and opens the table; throws db::Error on a file
    // that cannot be read or parsed.
    void loadFromFile(const QString& path);

protected:
    void fetch(RowStore& store) override;

private:
    std::vector<std::vector<QVariant>> pending_;  // rows loaded, handed over at the next open
    bool havePending_ = false;
};

}  // namespace db
