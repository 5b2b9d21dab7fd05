#pragma once
// Where the test databases are: the throwaway cluster that tools/testdb.sh starts and describes
// in the environment (source DIR/env). Statements and queries here go over libpq as the role
// vyr, over TCP with TLS required, outside the data-access layer under test.

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <ostream>

#include "platform/db/Connection.h"
#include "platform/db/Error.h"

namespace testenv {

// True when the environment names a server (host, port and the vyr password).
bool available();
// What to do when it does not.
QString missingMessage();

QString host();         // WKALVO_TEST_PGHOST
int port();             // WKALVO_TEST_PGPORT
QString password();     // WKALVO_DB_PASSWORD, the password of the role vyr
QString companyDb();    // WKALVO_TEST_COMPANY_DB, default "vyr_demo"
QString directoryDb();  // WKALVO_TEST_DIRECTORY_DB, default "vyr_mob"
QString socketDir();    // WKALVO_TEST_PGSOCKET
QString sslRootCert();  // WKALVO_TEST_PGSSLROOTCERT, the server's self-signed certificate

// Points a connection at one test database as vyr.
void configure(db::Connection& connection, const QString& database,
               const QString& sslMode = QStringLiteral("require"));

// Runs one or more statements; throws db::Error with the server's message.
void exec(const QString& database, const QString& sql);

// Runs one statement with $1, $2... bound to params as untyped text (a null QString is sent
// as SQL null), and returns its rows. A null value comes back as a null QString (isNull()),
// an empty text as an empty, non-null one. Throws db::Error with the server's message.
using Rows = QList<QStringList>;
Rows query(const QString& database, const QString& sql, const QStringList& params = {});
// First column of the first row; a null QString when there is no row or the value is null.
QString scalar(const QString& database, const QString& sql, const QStringList& params = {});

// Puts the sample data of both databases back (sample_reset() in each).
void resetSample();

}  // namespace testenv

// Readable QString values in GoogleTest messages (also inside lists); a null one shows as
// <null>, so it stands apart from empty text.
void PrintTo(const QString& value, std::ostream* os);

// Tests that use the test databases. SetUp() fails the test (it is not skipped) when the
// environment is missing, and otherwise starts every test from the sample data.
class DbTest : public ::testing::Test {
  protected:
    void SetUp() override;
};
