// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobstore/Adodc.h"
#include "jobstore/Dialect.h"
#include "jobstore/JobChanges.h"
#include "jobstore/JobDatabase.h"
#include "jobstore/JobTable.h"
#include "jobstore/ProgramValues.h"
#include "jobstore/Queries.h"
#include "jobstore/ServerPool.h"
#include "jobstore/ServerSettings.h"
#include "jobstore/ServerWatch.h"
#include "support/TempJobFolder.h"

#include <QProcess>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <optional>
#include <thread>

using namespace JobTable;

Q_DECLARE_METATYPE(JobDatabase::State)

// Two counters on one job database: each test runs on the job file, and again on the test server.
class TestServerCounters : public QObject
{
    Q_OBJECT

private slots:
    void sameNumberSavedAtOnceIsStoredOnce();
    void serverAddressesAreReadOrRefused_data();
    void serverAddressesAreReadOrRefused();
    void unreachableServerIsToldAndNothingIsMade();
    void encryptedLineRefusalsAreToldApart();
    void jobsMoveBetweenServerAndFileBothWays();
    void changeAtOneCounterIsSeenAtTheOther();
    void countersStartedTogetherOnANewServerBothStart();
    void startMendsWhatTheServerTableLacks_data();
    void startMendsWhatTheServerTableLacks();
    void roleWithoutRightToCreateIsToldSo();
    void serverThatDoesNotAnswerHoldsNoWindowLong_data();
    void serverThatDoesNotAnswerHoldsNoWindowLong();
    void iniSetsTheServerUnlessItShowsAPassword_data();
    void iniSetsTheServerUnlessItShowsAPassword();
    void windowsBorrowOpenConnectionsAndOutliveADroppedOne();
    void countersOutliveTheServerDroppingEveryConnection();
};

// The other counter saves number 50 in a transaction it holds for a moment, in a thread of its own
// as it would be in a program of its own.
void TestServerCounters::sameNumberSavedAtOnceIsStoredOnce()
{
    TempJobFolder folder;
    const QString source = Program::dataSourceOf(Program::DatabaseConnection);
    std::atomic<bool> holding = false;
    std::atomic<bool> committed = false;
    std::thread other([&] {
        {
            QSqlDatabase db = JobDatabase::open(source, QStringLiteral("other-counter"));
            QSqlQuery query(db);
            query.exec(Dialect::beginWrite(db));
            query.exec(QStringLiteral("insert into table1 (num,name) values (50,'first counter')"));
            holding = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            committed = query.exec(QStringLiteral("commit"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other-counter"));
    });
    QTRY_VERIFY(holding.load());

    Adodc control;
    control.setConnectionString(Program::DatabaseConnection);
    control.setRecordSource(Queries::jobList());
    QVERIFY(control.Refresh());
    Recordset *rs = control.recordset();
    rs->setUniqueColumn(0);
    QVERIFY(rs->AddNew());
    rs->setField(0, 50);
    rs->setField(1, QStringLiteral("second counter"));
    const bool saved = rs->Update();
    other.join();
    QVERIFY(committed.load());
    QVERIFY(!saved);
    QCOMPARE(rs->lastFault(), StorageFault::NumberTaken);
    // What the clerk typed is still there to change and save again.
    QCOMPARE(rs->Fields(1).toString(), QStringLiteral("second counter"));
    rs->setField(0, 51);
    QVERIFY(rs->Update());
    QCOMPARE(folder.value(QStringLiteral("select count(*) from table1 where num=50")).toInt(), 1);
    QCOMPARE(folder.value(QStringLiteral("select name from table1 where num=50")).toString(),
             QStringLiteral("first counter"));
}

void TestServerCounters::serverAddressesAreReadOrRefused_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("full") << "postgresql://shop:p%40ss@10.0.0.5:5433/jobs" << true << "10.0.0.5" << 5433 << "jobs"
                          << "shop"
                          << "p@ss";
    QTest::newRow("default port") << "postgres://shop@server/jobs" << true << "server" << 5432 << "jobs"
                                  << "shop"
                                  << "";
    QTest::newRow("socket folder") << "postgresql://shop@localhost/jobs?host=/run/pg" << true << "/run/pg" << 5432
                                   << "jobs"
                                   << "shop"
                                   << "";
    QTest::newRow("encrypted") << "postgresql://shop@server/jobs?sslmode=verify-full&sslrootcert=/etc/ca%20file.crt"
                               << true << "server" << 5432 << "jobs"
                               << "shop"
                               << "";
    QTest::newRow("unknown sslmode") << "postgresql://shop@server/jobs?sslmode=always" << false << "" << 0 << ""
                                     << ""
                                     << "";
    QTest::newRow("unknown parameter") << "postgresql://shop@server/jobs?ssl=true" << false << "" << 0 << ""
                                       << ""
                                       << "";
    QTest::newRow("quote in a value") << "postgresql://shop@server/jobs?sslkey=a'b" << false << "" << 0 << ""
                                      << ""
                                      << "";
    QTest::newRow("no database") << "postgresql://shop@server/" << false << "" << 0 << ""
                                 << ""
                                 << "";
    QTest::newRow("a file") << "/home/shop/db1.mdb" << false << "" << 0 << ""
                            << ""
                            << "";
    QTest::newRow("other scheme") << "mysql://shop@server/jobs" << false << "" << 0 << ""
                                  << ""
                                  << "";
}

void TestServerCounters::serverAddressesAreReadOrRefused()
{
    QFETCH(QString, url);
    QFETCH(bool, valid);
    QString why;
    const std::optional<Dialect::ServerAddress> address = Dialect::parseServerUrl(url, &why);
    QCOMPARE(address.has_value(), valid);
    if (!valid) {
        // The clerk is told which parameter is not known.
        if (why.startsWith(QLatin1String("unknown")))
            QVERIFY2(url.contains(why.section(u' ', -1)), qPrintable(why));
        return;
    }
    if (url.contains(QLatin1String("ssl"))) {
        QCOMPARE(address->tls.value(QStringLiteral("sslmode")), QStringLiteral("verify-full"));
        QCOMPARE(address->tls.value(QStringLiteral("sslrootcert")), QStringLiteral("/etc/ca file.crt"));
    }
    QTEST(address->host, "host");
    QTEST(address->port, "port");
    QTEST(address->database, "database");
    QTEST(address->user, "user");
    QTEST(address->password, "password");
}

namespace
{

// A PostgreSQL server of the test's own on a TCP port, its certificate signed by an authority of
// its own: libpq words each refusal of the encrypted line only in its text. PostgreSQL refuses to
// run as root, so as root it runs as nobody, as the scripts run the test server.
class TlsServer
{
public:
    TlsServer() : m_port(20000 + int(QCoreApplication::applicationPid() % 20000)) {}
    ~TlsServer() { stop(); }

    static QString bin(const QString &program)
    {
        QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(versions.begin(), versions.end(),
                  [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
        const QString path = versions.isEmpty()
                                 ? QString()
                                 : QStringLiteral("/usr/lib/postgresql/%1/bin/%2").arg(versions.last(), program);
        return QFileInfo(path).isExecutable() ? path : QStandardPaths::findExecutable(program);
    }

    bool make()
    {
        const QString key = QStringLiteral("-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes");
        QFile extension(file(QStringLiteral("san")));
        if (!extension.open(QIODevice::WriteOnly) || extension.write("subjectAltName=DNS:localhost\n") < 0)
            return false;
        extension.close();
        if (!run("openssl req -x509 -days 2 -subj /CN=ca -keyout @ca.key -out @ca.crt " + key) ||
            !run("openssl req -x509 -days 2 -subj /CN=other -keyout @other.key -out @other.crt " + key) ||
            !run("openssl req -subj /CN=localhost -keyout @server.key -out @server.csr " + key) ||
            !run(QStringLiteral("openssl x509 -req -in @server.csr -CA @ca.crt -CAkey @ca.key -CAcreateserial -days 2 "
                                "-extfile @san -out @server.crt")))
            return false;
        QFile::setPermissions(file(QStringLiteral("server.key")), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (::geteuid() == 0) {
            const passwd *nobody = ::getpwnam("nobody");
            for (const QString &each : {QString(), QStringLiteral("server.key"), QStringLiteral("server.crt")}) {
                if (!nobody || ::chown(QFile::encodeName(file(each)).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
                    return false;
            }
        }
        return run(QStringLiteral("initdb -D @data -A trust -U velmora --no-sync"));
    }

    // Encrypting and taking only encrypted lines, or neither.
    bool start(bool tls)
    {
        stop();
        QFile hba(file(QStringLiteral("data/pg_hba.conf")));
        if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            hba.write(tls ? "hostssl all all 127.0.0.1/32 trust\n" : "host all all 127.0.0.1/32 trust\n") < 0)
            return false;
        hba.close();
        QString options =
            QStringLiteral("-k %1 -c listen_addresses=127.0.0.1 -p %2 -c fsync=off").arg(file({})).arg(m_port);
        if (tls)
            options += QStringLiteral(" -c ssl=on -c ssl_cert_file=%1 -c ssl_key_file=%2")
                           .arg(file(QStringLiteral("server.crt")), file(QStringLiteral("server.key")));
        m_running = run(QStringLiteral("pg_ctl -D @data -l @server.log -w -t 30 start -o"), options);
        return m_running;
    }

    void stop()
    {
        if (std::exchange(m_running, false))
            run(QStringLiteral("pg_ctl -D @data -m immediate -w stop"));
    }

    QString url(const QString &host, const QString &parameters) const
    {
        return QStringLiteral("postgresql://velmora@%1:%2/postgres?%3").arg(host).arg(m_port).arg(parameters);
    }

    QString file(const QString &name) const { return name.isEmpty() ? m_dir.path() : m_dir.filePath(name); }

private:
    // `line`'s words, "@name" standing for that file of the server's folder, and then `last`.
    bool run(const QString &line, const QString &last = QString())
    {
        QStringList command;
        for (const QString &word : line.split(u' '))
            command << (word.startsWith(u'@') ? file(word.mid(1)) : word);
        if (!last.isEmpty())
            command << last;
        if (command.first() != QLatin1String("openssl")) {
            command.first() = bin(command.first());
            if (::geteuid() == 0)
                command = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("nobody"),
                                      QStringLiteral("--")} +
                          command;
        }
        QProcess process;
        process.start(command.takeFirst(), command);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0) {
            qWarning("%s", process.readAllStandardError().constData());
            return false;
        }
        return true;
    }

    QTemporaryDir m_dir;
    int m_port;
    bool m_running = false;
};

} // namespace

void TestServerCounters::unreachableServerIsToldAndNothingIsMade()
{
    QTemporaryDir socketFolder; // no server listens there
    const QString url = QStringLiteral("postgresql://shop@localhost/jobs?host=%1").arg(socketFolder.path());
    const JobDatabase::Check check = JobDatabase::ensure(url);
    QCOMPARE(check.state, JobDatabase::State::Unreachable);
    QVERIFY(!check.detail.isEmpty());
    QString error;
    QVERIFY(!JobDatabase::open(url, QStringLiteral("unreachable"), &error).isOpen());
    QVERIFY(!error.isEmpty());
    QSqlDatabase::removeDatabase(QStringLiteral("unreachable"));
    QVERIFY(QDir(socketFolder.path()).isEmpty());
}

// Each refusal a real server and libpq make is read as its own kind, and a sound line as none.
void TestServerCounters::encryptedLineRefusalsAreToldApart()
{
    if (!TempJobFolder::onServer())
        QSKIP("Runs beside the other server tests.");
    if (TlsServer::bin(QStringLiteral("initdb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        QSKIP("needs PostgreSQL's initdb and openssl");
    TlsServer server;
    QVERIFY(server.make());
    const QString ca = QStringLiteral("sslrootcert=") + server.file(QStringLiteral("ca.crt"));
    const struct {
        bool tls;
        const char *host;
        QString parameters;
        Dialect::LineFault fault; // None: the line is made and the start goes on
    } cases[] = {
        {true, "localhost", "sslmode=verify-full&" + ca, Dialect::LineFault::None},
        {true, "localhost", "sslmode=verify-full&sslrootcert=" + server.file(QStringLiteral("other.crt")),
         Dialect::LineFault::UnknownAuthority},
        {true, "localhost", "sslmode=verify-ca&sslrootcert=" + server.file(QStringLiteral("none.crt")),
         Dialect::LineFault::NoAuthorityFile},
        {true, "127.0.0.1", "sslmode=verify-full&" + ca, Dialect::LineFault::OtherName},
        {true, "localhost", QStringLiteral("sslmode=disable"), Dialect::LineFault::TlsRequired},
        {false, "localhost", QStringLiteral("sslmode=require"), Dialect::LineFault::NoTlsOffered},
        {false, "localhost", "sslmode=verify-full&" + ca, Dialect::LineFault::NoTlsOffered},
    };
    std::optional<bool> tls;
    for (const auto &each : cases) {
        if (tls != each.tls)
            QVERIFY2(server.start(*(tls = each.tls)), "the test's own server did not start");
        const QString url = server.url(QLatin1String(each.host), each.parameters);
        const JobDatabase::Check check = JobDatabase::ensure(url);
        QVERIFY2((check.state == JobDatabase::State::Unreachable) == (each.fault != Dialect::LineFault::None),
                 qPrintable(url + u' ' + check.detail));
        QVERIFY2(Dialect::lineFaultOf(check.detail) == each.fault, qPrintable(url + u' ' + check.detail));
        if (each.fault == Dialect::LineFault::OtherName)
            QCOMPARE(Dialect::certificateName(check.detail), QStringLiteral("localhost"));
    }
}

void TestServerCounters::jobsMoveBetweenServerAndFileBothWays()
{
    if (!TempJobFolder::onServer())
        QSKIP("Moving jobs to and from the server needs the test server.");
    TempJobFolder folder;
    folder.addJobs(1, 300);
    folder.addJob({{"num", 301}, {"tel", QStringLiteral("09120000000")}, {"minp", 1500.5}});
    // Texts that array literals must carry as they are: empty (not null), quotes, backslashes, braces.
    const QString awkward = QStringLiteral("a\"b\\c{d},e NULL");
    folder.addJob({{"num", 302}, {"name", QString("")}, {"nameph", awkward}});
    const QString server = folder.databasePath();
    QTemporaryDir elsewhere;
    const QString file = elsewhere.filePath(QStringLiteral("db1.mdb"));

    QString error;
    QVERIFY2(JobDatabase::copyConsistent(server, file, &error), qPrintable(error));
    QVERIFY(JobDatabase::isJobDatabase(file));
    QCOMPARE(JobDatabase::jobCount(file), 302);
    QVERIFY(!QFile::exists(file + QStringLiteral(".partial")));

    // Back onto the server, after the server's jobs changed: the file's jobs replace them all.
    folder.value(QStringLiteral("delete from table1 where num>100"));
    folder.addJob({{"num", 999}, {"name", QStringLiteral("only on the server")}});
    QVERIFY2(JobDatabase::replaceServerJobs(server, file, &error), qPrintable(error));
    QCOMPARE(JobDatabase::jobCount(server), 302);
    QCOMPARE(folder.value(QStringLiteral("select count(*) from table1 where num=999")).toInt(), 0);
    QCOMPARE(folder
                 .value(QStringLiteral("select count(*) from table1 where num=302 and name='' and serial is null "
                                       "and minp is null"))
                 .toInt(),
             1);
    QCOMPARE(folder.value(QStringLiteral("select nameph from table1 where num=302")).toString(), awkward);
    QCOMPARE(folder.value(QStringLiteral("select tel from table1 where num=301")).toString(),
             QStringLiteral("09120000000"));
    QCOMPARE(folder.value(QStringLiteral("select minp from table1 where num=301")).toDouble(), 1500.5);

    // A file with one number twice cannot go onto the server; the server keeps every job it had.
    {
        QSqlDatabase db = JobDatabase::open(file, QStringLiteral("twin"));
        QSqlQuery(db).exec(QStringLiteral("insert into table1 (num,name) values (5,'twin')"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("twin"));
    QCOMPARE(JobDatabase::repeatedNumbers(file), QStringList{QStringLiteral("5")});
    QVERIFY(!JobDatabase::replaceServerJobs(server, file, &error));
    QVERIFY(error.contains(QStringLiteral("23505")) || error.contains(QStringLiteral("duplicate")));
    QCOMPARE(JobDatabase::jobCount(server), 302);
}

// Idle, the watch reports nothing; a save, change or delete at another counter is reported within
// 2 s, and on the server also as a signal, without anyone asking.
void TestServerCounters::changeAtOneCounterIsSeenAtTheOther()
{
    TempJobFolder folder;
    JobChanges changes;
    QSignalSpy signalled(&changes, &JobChanges::changed);
    changes.watch(folder.databasePath());
    QVERIFY(changes.takeChanged()); // the first count always runs
    QVERIFY(!changes.takeChanged());
    const QStringList edits = {QStringLiteral("insert into table1 (num,name) values (7,'new')"),
                               QStringLiteral("update table1 set name='changed' where num=7"),
                               QStringLiteral("delete from table1 where num=7")};
    for (const QString &edit : edits) {
        folder.value(edit);
        bool seen = false; // QTRY asks once more at its end, so the answer is kept
        QTRY_VERIFY_WITH_TIMEOUT(seen = seen || changes.takeChanged(), 2000);
        QTest::qWait(50);
        QVERIFY2(!changes.takeChanged(), qPrintable(edit));
    }
    if (TempJobFolder::onServer())
        QCOMPARE(signalled.size(), edits.size());
    else
        QCOMPARE(signalled.size(), 0);
}

void TestServerCounters::countersStartedTogetherOnANewServerBothStart()
{
    if (!TempJobFolder::onServer())
        QSKIP("Only a server has several counters making its table.");
    TempJobFolder folder;
    folder.value(QStringLiteral("drop table table1"));
    std::atomic<int> made = 0;
    std::atomic<int> ready = 0;
    const QString url = folder.databasePath();
    std::thread other([&] {
        const JobDatabase::State state = JobDatabase::ensure(url).state;
        (state == JobDatabase::State::Created ? made : ready)++;
    });
    const JobDatabase::State state = JobDatabase::ensure(url).state;
    (state == JobDatabase::State::Created ? made : ready)++;
    other.join();
    QCOMPARE(made.load(), 1);
    QCOMPARE(ready.load(), 1);
}

// A start that finds table1 whole changes nothing; one that finds a piece missing puts it back; a
// table1 made by hand is mended only when its columns hold jobs soundly, else left as it was.
void TestServerCounters::startMendsWhatTheServerTableLacks_data()
{
    QTest::addColumn<QStringList>("removal");
    QTest::addColumn<JobDatabase::State>("state");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<int>("left"); // indexes times ten plus triggers, after the start
    const QString noUnique = QStringLiteral("drop index table1_num_unique");
    QTest::newRow("nothing missing") << QStringList() << JobDatabase::State::Ready << "" << 41;
    QTest::newRow("an index") << QStringList{"drop index table1_datein"} << JobDatabase::State::Ready << "" << 41;
    QTest::newRow("the change trigger") << QStringList{"drop trigger table1_changed on table1"}
                                        << JobDatabase::State::Ready << "" << 41;
    QTest::newRow("no unique number") << QStringList{noUnique} << JobDatabase::State::Ready << "" << 41;
    QTest::newRow("no unique number, numbers repeat")
        << QStringList{noUnique, "insert into table1 (num) values (3),(3),(8),(8),(8),(9)"}
        << JobDatabase::State::NumbersRepeat << "3, 8" << 31;
    QTest::newRow("text num") << QStringList{noUnique, "alter table table1 alter column num type text"}
                              << JobDatabase::State::NotAJobDatabase << "num" << 31;
    QTest::newRow("number tel") << QStringList{"alter table table1 alter column tel type integer using 0"}
                                << JobDatabase::State::NotAJobDatabase << "tel" << 41;
}

void TestServerCounters::startMendsWhatTheServerTableLacks()
{
    QFETCH(QStringList, removal);
    QFETCH(int, left);
    if (!TempJobFolder::onServer())
        QSKIP("The job file's own start is tested with the job database.");
    TempJobFolder folder;
    for (const QString &statement : removal)
        folder.value(statement);
    const QString pieces =
        QStringLiteral("select (select count(*) from pg_indexes where tablename='table1' and indexname in "
                       "('table1_num','table1_datein','table1_dateout','table1_num_unique'))*10 + "
                       "(select count(*) from pg_trigger where tgname='table1_changed')");
    const QString types = QStringLiteral("select string_agg(data_type, ',') from information_schema.columns where "
                                         "table_name='table1'");
    const QString typesBefore = folder.value(types).toString();
    const JobDatabase::Check check = JobDatabase::ensure(folder.databasePath());
    QTEST(check.state, "state");
    QFETCH(QString, detail);
    QVERIFY2(check.detail.contains(detail), qPrintable(check.detail));
    QCOMPARE(folder.value(pieces).toInt(), left);
    QCOMPARE(folder.value(types).toString(), typesBefore);
}

// A role that may log in but not create tables hears that, not that the database is a stranger's.
void TestServerCounters::roleWithoutRightToCreateIsToldSo()
{
    if (!TempJobFolder::onServer())
        QSKIP("Only a server has roles.");
    TempJobFolder folder;
    folder.value(QStringLiteral("drop table table1"));
    folder.value(QStringLiteral("do $$ begin create role velmora_clerk login; exception when duplicate_object then "
                                "null; end $$"));
    folder.value(QStringLiteral("revoke create on schema public from public"));
    QUrl url(folder.databasePath());
    url.setUserName(QStringLiteral("velmora_clerk"));
    const JobDatabase::Check check = JobDatabase::ensure(url.toString());
    QCOMPARE(check.state, JobDatabase::State::CannotCreate);
    QVERIFY2(check.detail.contains(QLatin1String("permission denied")), qPrintable(check.detail));
    ServerPool::closeIdle();
}

// A backend stopped by a signal answers nothing, and the server cannot end the statement itself: the
// watch cuts the line. A statement that merely runs long is ended by the server's own limit.
void TestServerCounters::serverThatDoesNotAnswerHoldsNoWindowLong_data()
{
    QTest::addColumn<bool>("stopBackend");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<int>("limit"); // how long the watch lets the thread be held, ms
    QTest::addColumn<int>("bound");
    QTest::newRow("stopped backend") << true << "select count(*) from table1" << 1500 << 1500 + 500;
    QTest::newRow("endless statement") << false << "select pg_sleep(60)" << 8000 << Dialect::ServerStatementLimit + 500;
}

void TestServerCounters::serverThatDoesNotAnswerHoldsNoWindowLong()
{
    QFETCH(bool, stopBackend);
    QFETCH(QString, statement);
    QFETCH(int, limit);
    QFETCH(int, bound);
    if (!TempJobFolder::onServer())
        QSKIP("Only a server can stop answering.");
    TempJobFolder folder;
    folder.addJobs(1, 3);
    // The window's next statement must reach the backend stopped below, not another idle one.
    ServerPool::closeIdle();
    ServerWatch::start(folder.databasePath(), limit);
    const auto stopWatch = qScopeGuard([] { ServerWatch::stop(); });
    QSignalSpy heard(ServerWatch::instance(), &ServerWatch::answeringChanged);
    Adodc window;
    window.setConnectionString(Program::DatabaseConnection);
    window.setRecordSource({QStringLiteral("select 0, pg_backend_pid()"), {}});
    QVERIFY(window.Refresh());
    const qint64 backend = window.recordset()->Fields(0).toLongLong();
    QTest::qWait(300); // the heartbeat is running
    if (stopBackend)
        QVERIFY(::kill(pid_t(backend), SIGSTOP) == 0);
    window.setRecordSource({statement, {}});
    QElapsedTimer clock;
    clock.start();
    const bool ok = window.Refresh();
    const qint64 held = clock.elapsed();
    if (stopBackend)
        ::kill(pid_t(backend), SIGCONT);
    QVERIFY2(held < bound, qPrintable(QString::number(held)));
    // A stopped backend is either cut by the watch, or found by the pool's check before lending and
    // replaced, so the statement is answered; a statement that runs long is ended by the server.
    if (!ok || !stopBackend) {
        QVERIFY(!ok);
        QCOMPARE(window.lastFault(), StorageFault::NoAnswer);
    }
    // The rest of the server answers: the window carries on over a fresh connection.
    QTRY_VERIFY_WITH_TIMEOUT(ServerWatch::answering(), 4000);
    window.setRecordSource(Queries::jobList());
    QVERIFY2(window.Refresh(), qPrintable(window.lastError()));
    QCOMPARE(window.recordset()->RecordCount(), 3);
    // The watch's news comes queued from its threads: waited for, so none of it is heard by the next row.
    QTRY_COMPARE_WITH_TIMEOUT(heard.size(), stopBackend && !ok ? 2 : 0, 4000);
}

void TestServerCounters::iniSetsTheServerUnlessItShowsAPassword_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("ini");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("expected");       // empty: no server
    QTest::addColumn<QStringList>("refusedFor"); // what the refusal names, each isolated; empty: none
    const QString plain = QStringLiteral("postgresql://shop@server/jobs");
    const QString secret = QStringLiteral("database=postgresql://shop:secret@server/jobs");
    QTest::newRow("none") << ""
                          << "" << 0644 << "" << QStringList();
    QTest::newRow("ini, no password") << ""
                                      << "database=" + plain << 0644 << plain << QStringList();
    QTest::newRow("ini, its own tls lines")
        << ""
        << "database=" + plain + "\nsslmode=verify-full\nsslrootcert=/etc/shop ca.crt" << 0644
        << plain + "?sslmode=verify-full&sslrootcert=/etc/shop%20ca.crt" << QStringList();
    QTest::newRow("address names its own sslmode") << ""
                                                   << "database=" + plain + "?sslmode=require\nsslmode=disable" << 0644
                                                   << plain + "?sslmode=require" << QStringList();
    QTest::newRow("password, readable by the account only")
        << "" << secret << 0600 << "postgresql://shop:secret@server/jobs" << QStringList();
    QTest::newRow("password, readable by others")
        << "" << secret << 0644 << "" << QStringList{"0644", "0600", "chmod 600", "~/.pgpass"};
    QTest::newRow("password, readable by the group") << "" << secret << 0640 << "" << QStringList{"0640"};
    QTest::newRow("given on the command line") << plain << secret << 0644 << plain << QStringList();
    QTest::newRow("misspelt sslmode") << ""
                                      << "database=" + plain + "\nsslmod=require" << 0600 << ""
                                      << QStringList{"sslmod"};
    QTest::newRow("misspelt sslmode, address given")
        << plain << "sslmod=require" << 0600 << "" << QStringList{"sslmod"};
    QTest::newRow("misspelt database") << ""
                                       << "databse=" + plain << 0600 << "" << QStringList{"databse"};
    QTest::newRow("host belongs in the address")
        << ""
        << "database=" + plain + "\nhost=/run/postgresql" << 0600 << "" << QStringList{"host"};
    QTest::newRow("a line in a section") << ""
                                         << "database=" + plain + "\n[tls]\nsslmode=require" << 0600 << ""
                                         << QStringList{"tls/sslmode"};
}

void TestServerCounters::iniSetsTheServerUnlessItShowsAPassword()
{
    QFETCH(QString, given);
    QFETCH(QString, ini);
    QFETCH(int, mode);
    QFETCH(QString, expected);
    QFETCH(QStringList, refusedFor);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("velmora.ini"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ini.toUtf8() + '\n');
    file.close();
    const int owner = (mode >> 6) & 7;
    QVERIFY(QFile::setPermissions(
        path, QFileDevice::Permissions(owner << 12 | owner << 8 | ((mode >> 3) & 7) << 4 | (mode & 7))));
    QString refusal;
    const QString address = Program::serverAddress(given, path, &refusal);
    QCOMPARE(QUrl::fromPercentEncoding(address.toUtf8()), QUrl::fromPercentEncoding(expected.toUtf8()));
    QCOMPARE(refusal.isEmpty(), refusedFor.isEmpty());
    if (!refusal.isEmpty())
        refusedFor << path;
    // Isolated, so a Latin path or command keeps its order inside the Persian sentence.
    for (const QString &each : refusedFor)
        QVERIFY2(refusal.contains(u'\u2066' + each + u'\u2069'), qPrintable(refusal));
}

void TestServerCounters::windowsBorrowOpenConnectionsAndOutliveADroppedOne()
{
    if (!TempJobFolder::onServer())
        QSKIP("Only server connections are kept open for reuse.");
    TempJobFolder folder;
    folder.addJobs(1, 3);
    const auto backendOf = [](Adodc &control) {
        control.setRecordSource({QStringLiteral("select 0, pg_backend_pid()"), {}});
        return control.Refresh() ? control.recordset()->Fields(0).toInt() : -1;
    };
    int first = 0;
    {
        Adodc window;
        window.setConnectionString(Program::DatabaseConnection);
        first = backendOf(window);
        QVERIFY(first > 0);
    }
    {
        Adodc next;
        next.setConnectionString(Program::DatabaseConnection);
        QCOMPARE(backendOf(next), first);
    }
    // The server ends that connection, as a restart would: the next window still finds its jobs.
    QVERIFY(folder.value(QStringLiteral("select pg_terminate_backend(%1)").arg(first)).toBool());
    Adodc after;
    after.setConnectionString(Program::DatabaseConnection);
    after.setRecordSource(Queries::jobList());
    QVERIFY2(after.Refresh(), qPrintable(after.lastError()));
    QCOMPARE(after.recordset()->RecordCount(), 3);
    QVERIFY(backendOf(after) != first);
}

// A restarted server drops the list's connection and the one listening for other counters; the
// list refreshes again and the changes made afterwards are still heard.
void TestServerCounters::countersOutliveTheServerDroppingEveryConnection()
{
    if (!TempJobFolder::onServer())
        QSKIP("Only a server drops a counter's connections.");
    TempJobFolder folder;
    folder.addJobs(1, 3);
    Adodc list;
    list.setConnectionString(Program::DatabaseConnection);
    list.setRecordSource(Queries::jobList());
    QVERIFY(list.Refresh());
    JobChanges changes;
    changes.setCheckInterval(100);
    changes.watch(folder.databasePath());
    QVERIFY(changes.takeChanged());

    folder.value(QStringLiteral("select count(pg_terminate_backend(pid)) from pg_stat_activity where "
                                "datname=current_database() and pid<>pg_backend_pid()"));
    folder.addJob({{QStringLiteral("num"), 4}});
    QVERIFY2(list.Refresh(), qPrintable(list.lastError()));
    QCOMPARE(list.recordset()->RecordCount(), 4);
    bool seen = false;
    QTRY_VERIFY_WITH_TIMEOUT(seen = seen || changes.takeChanged(), 2000);
    QTest::qWait(300);     // listening again on a new connection by now
    changes.takeChanged(); // making it counts as a change: what happened meanwhile went unheard
    QVERIFY(!changes.takeChanged());
    folder.addJob({{QStringLiteral("num"), 5}});
    seen = false;
    QTRY_VERIFY_WITH_TIMEOUT(seen = seen || changes.takeChanged(), 2000);
}

QTEST_GUILESS_MAIN(TestServerCounters)
#include "tst_servercounters.moc"
