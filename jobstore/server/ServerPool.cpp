// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobstore/server/ServerPool.h"

#include "jobstore/file/JobDatabase.h"
#include "jobstore/server/Dialect.h"
#include "jobstore/server/ServerWatch.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <atomic>
#include <optional>
#include <utility>

namespace ServerPool
{

namespace
{

// A few windows are open at once at a counter; more idle connections would only hold server
// processes.
constexpr int MaxIdle = 4;

struct Connection {
    QString url;
    QString name;
};

QList<Connection> &idle()
{
    static QList<Connection> connections;
    return connections;
}

// Connections handed out on the main thread, by name; they go back to the pool on release.
QHash<QString, Connection> &lent()
{
    static QHash<QString, Connection> connections;
    return connections;
}

bool pooling()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

bool answers(const QString &connectionName)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    QSqlQuery query(db);
    return db.isOpen() && query.exec(QStringLiteral("select 1")) && query.next();
}

QString acquire(const QString &url, QString *error)
{
    QList<Connection> &pool = idle();
    // Until the watch hears the server again, asking it would only hold the window.
    if (!ServerWatch::answering()) {
        if (error)
            *error = QStringLiteral("the server does not answer");
        return QString();
    }
    if (pooling()) {
        for (qsizetype i = pool.size() - 1; i >= 0; --i) {
            if (pool.at(i).url != url)
                continue;
            const Connection connection = pool.takeAt(i);
            if (answers(connection.name)) {
                lent().insert(connection.name, connection);
                return connection.name;
            }
            JobDatabase::close(connection.name);
        }
    }
    const std::optional<Dialect::ServerAddress> address = Dialect::parseServerUrl(url);
    if (!address) {
        if (error)
            *error = QStringLiteral("not a postgresql://user:password@host:port/dbname address");
        return QString();
    }
    // The idle ones may have just found the server silent.
    if (!ServerWatch::answering()) {
        if (error)
            *error = QStringLiteral("the server does not answer");
        return QString();
    }
    static std::atomic<int> serial = 0;
    const QString name = QStringLiteral("server-%1").arg(++serial);
    QSqlDatabase db = Dialect::openServer(*address, name);
    if (!db.isOpen()) {
        if (error)
            *error = db.lastError().text();
        db = QSqlDatabase();
        JobDatabase::close(name);
        return QString();
    }
    if (pooling()) {
        static bool closedAtExit = false;
        if (!std::exchange(closedAtExit, true))
            qAddPostRoutine(closeIdle);
        lent().insert(name, {url, name});
    }
    return name;
}

void release(const QString &connectionName)
{
    if (connectionName.isEmpty())
        return;
    if (!pooling() || !lent().contains(connectionName)) {
        JobDatabase::close(connectionName);
        return;
    }
    const Connection connection = lent().take(connectionName);
    if (idle().size() >= MaxIdle || !QSqlDatabase::database(connectionName, false).isOpen()) {
        JobDatabase::close(connectionName);
        return;
    }
    idle().append(connection);
}

void closeIdle()
{
    if (!pooling())
        return;
    for (const Connection &connection : std::as_const(idle()))
        JobDatabase::close(connection.name);
    idle().clear();
}

int idleCount()
{
    return int(idle().size());
}

} // namespace ServerPool
