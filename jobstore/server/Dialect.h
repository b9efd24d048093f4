// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobstore/SearchIndex.h"
#include "jobstore/SqlText.h"
#include "jobstore/StorageFault.h"

#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

class QSqlError;

// What differs between the embedded job file (SQLite) and a shop's database server (PostgreSQL).
// Everything else in the job store is plain SQL that both understand.
namespace Dialect
{

// A server named as postgresql://user:password@host:port/dbname; a libpq-style "?host=/folder"
// names a Unix socket folder instead of a host, and sslmode, sslrootcert, sslcert and sslkey ask
// for an encrypted line as libpq reads them.
struct ServerAddress {
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password;
    QMap<QString, QString> tls; // the ssl... parameters given
};

bool isServerUrl(const QString &dataSource);
// Refuses (with `why`) an address it cannot read, a parameter it does not know and an sslmode
// libpq does not know: a counter asked for encryption must never connect without it quietly.
std::optional<ServerAddress> parseServerUrl(const QString &url, QString *why = nullptr);
// The parameters an address may carry after its "?".
const QStringList &addressParameters();

// Why the server and this counter did not agree on an encrypted line. libpq gives these no code,
// only its English text, which is what this reads.
enum class LineFault {
    None,
    UnknownAuthority, // sslrootcert does not vouch for the server's certificate
    NoAuthorityFile,  // the file given as sslrootcert is not there
    OtherName,        // the certificate names another server than the address
    NoTlsOffered,     // sslmode asks for encryption, the server has none
    TlsRequired,      // the server takes only encrypted lines, none was asked for
};
LineFault lineFaultOf(const QString &serverError);
// The name the server's certificate holds, from an OtherName error.
QString certificateName(const QString &serverError);

// How long a statement waits for a lock another counter holds, and how long any statement may run,
// on a connection of the window's thread: the window must never wait on the server much longer.
inline constexpr int ServerLockWait = 4000;
inline constexpr int ServerStatementLimit = 4500;
inline constexpr int ServerConnectLimit = 2; // seconds, the least libpq takes

bool isServer(const QSqlDatabase &db);
// Whether the database holds a table of that name (on the server, one the search path finds).
bool hasTable(const QSqlDatabase &db, const QString &name);

// A read-write connection to the server; fails (and creates nothing) when it cannot be reached. A
// statement that waits longer than `lockWait` ms for a lock another counter holds fails as busy.
QSqlDatabase openServer(const ServerAddress &address, const QString &connectionName, int lockWait = ServerLockWait);

// A record source as the database runs it: a search takes the form the database's index serves,
// and as SQLite's LIKE ignores the case of Latin letters and the server's does not, there a search
// or report filter holding a Latin letter uses ILIKE.
SqlText adapt(const QSqlDatabase &db, SqlText source, SearchIndex::Purpose purpose = SearchIndex::Purpose::FirstRows);

// Starts the transaction that a receipt-number check and its write share: SQLite takes the write
// lock before the check reads; the server's unique index settles two counters saving at once.
QString beginWrite(const QSqlDatabase &db);

// A read of one row inside a write transaction, made to hold the row until the transaction ends;
// SQLite's write transaction already holds the whole file.
QString lockingRead(const QSqlDatabase &db, const QString &select);

// The insert, made to hand back the new row's key on the server (it has no rowid to ask for).
QString insertReturningKey(const QSqlDatabase &db, const QString &insert);

// Whether rows without a value come first in an ascending order (SQLite) or last (the server).
bool nullsSortFirst(const QSqlDatabase &db);

// A server array literal of one column's values, for inserting many rows as one array per column
// (the server parses that far faster than rows of bound values). A null value, or a null text,
// is NULL; an empty text stays empty.
QString arrayLiteral(const QVariantList &values);
// The insert that takes table1's columns as such arrays, one bound value per column.
QString insertFromArrays();

// The job table as each database declares it. The server's key column keeps SQLite's name, so
// the record set addresses rows the same way on both.
QStringList createStatements(bool server);

// The kind of failure, read from SQLite's result code or the server's SQLSTATE.
StorageFault faultOf(const QSqlError &error, const QSqlDatabase &db);

} // namespace Dialect
