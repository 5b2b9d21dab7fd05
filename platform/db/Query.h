#pragma once
// An SQL query over a connection: named parameters, declared fields, master-detail following,
// and, when editable, insert/update/delete statements generated for the single table after FROM.

#include <QPointer>
#include <QStringList>

#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Params.h"

typedef struct pg_result PGresult;

namespace db {

class Query : public Dataset {
    Q_OBJECT
  public:
    explicit Query(const QString& name = QString(), QObject* parent = nullptr);
    ~Query() override;

    Connection* connection = nullptr;
    void setSql(const QString& sql);
    const QString& sql() const { return sql_; }

    Params& params() { return params_; }
    const Params& params() const { return params_; }
    Param& paramByName(const QString& name) { return params_.byName(name); }
    void setParam(const QString& name, const QVariant& v) { params_.byName(name).value = v; }

    // Master-detail: while this query is open, every move of master to another row (and every
    // reset of master's rows) binds the parameters named like masterFields from master's current
    // row and runs the query again. A null key gives an empty result without a server call.
    void setMaster(Dataset* master, const QStringList& masterFields);

    // Editing through generated statements.
    bool readBack = false;  // read a written row back (RETURNING) so server-set values show
    // The table the generated statements write: the single table named after FROM.
    QString updatingTable() const;

    // How many times the statement ran on the server (tests, benchmarks).
    long long executions() const { return executions_; }

  protected:
    void fetch(RowStore& store) override;
    std::vector<QVariant> writeInsert(const std::vector<QVariant>& values) override;
    std::vector<QVariant> writeUpdate(const std::vector<QVariant>& oldValues,
                                      const std::vector<QVariant>& values,
                                      const std::vector<bool>& changed) override;
    void writeDelete(const std::vector<QVariant>& oldValues) override;
    void followMaster() override;
    bool isDetail() const override { return !master_.isNull(); }

  private:
    bool masterKeyNull() const;
    QStringList keyColumns(Session& s);

    QString sql_;
    Params params_;
    QPointer<Dataset> master_;
    QStringList masterFields_;
    QStringList keyCache_;
    bool keyKnown_ = false;
    long long executions_ = 0;
};

// "SELECT f(:a, :b)": in parameters bound by name; after execute() the output, in-out and
// result parameters hold the function's outputs.
class StoredFunction {
  public:
    explicit StoredFunction(const QString& name = QString()) : name_(name) {}
    Connection* connection = nullptr;
    void setSql(const QString& sql) { sql_ = sql, params_.addFromSql(sql); }
    Params& params() { return params_; }
    Param& paramByName(const QString& name) { return params_.byName(name); }
    void execute();
    const QString& name() const { return name_; }

  private:
    QString name_;
    QString sql_;
    Params params_;
};

// A statement that returns no rows.
class Statement {
  public:
    explicit Statement(const QString& name = QString()) : name_(name) {}
    Connection* connection = nullptr;
    void setSql(const QString& sql) { sql_ = sql, params_.addFromSql(sql); }
    Params& params() { return params_; }
    Param& paramByName(const QString& name) { return params_.byName(name); }
    void execute();
    long long rowsAffected() const { return rowsAffected_; }

  private:
    QString name_;
    QString sql_;
    Params params_;
    long long rowsAffected_ = 0;
};

// Runs sql (with $n placeholders) on session s; throws db::Error with the server's text.
PGresult* execParams(Session& s, const QByteArray& sql, const QList<QByteArray>& values);

}  // namespace db
