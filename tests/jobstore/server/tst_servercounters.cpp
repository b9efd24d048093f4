// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobstore/Adodc.h"
#include "jobstore/JobTable.h"
#include "jobstore/ProgramValues.h"
#include "jobstore/Queries.h"
#include "jobstore/file/JobDatabase.h"
#include "jobstore/server/Dialect.h"
#include "jobstore/server/JobChanges.h"
#include "jobstore/server/ServerPool.h"
#include "jobstore/server/ServerSettings.h"
#include "jobstore/server/ServerWatch.h"
#include "support/TempJobFolder.h"

#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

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

void TestServerCounters::jobsMoveBetweenServerAndFileBothWays()
{
    if (!TempJobFolder::onServer())
        QSKIP("Moving jobs to and from the server needs the test server.");
    TempJobFolder folder;
    folder.addJobs(1, 300);
    folder.addJob(
        {{"num", 301}, {"name", QStringLiteral("\\N")}, {"tel", QStringLiteral("09120000000")}, {"minp", 1500.5}});
    // Texts that must travel as they are: empty (not null), quotes, backslashes, braces, the text
    // \N (not null either), tabs and line breaks, and Persian.
    const QString awkward = QStringLiteral("a\"b\\c{d},e NULL \\N\tf\ng\r\nعلي");
    folder.addJob({{"num", 302}, {"name", QString("")}, {"nameph", awkward}});
    const QString server = folder.databasePath();
    QTemporaryDir elsewhere;
    const QString file = elsewhere.filePath(QStringLiteral("db1.mdb"));

    QString error;
    QVERIFY2(JobDatabase::copyConsistent(server, file, &error), qPrintable(error));
    QVERIFY(JobDatabase::isJobDatabase(file));
    QCOMPARE(JobDatabase::jobCount(file), 302);
    QVERIFY(!QFile::exists(file + QStringLiteral(".partial")));
    // Stopped midway through the jobs, a copy leaves no file, and the connection it stopped on
    // serves the next copy whole.
    const QString stopped = elsewhere.filePath(QStringLiteral("stopped.mdb"));
    int asked = 0;
    QVERIFY(!JobDatabase::copyConsistent(server, stopped, &error, {}, {}, [&asked] { return ++asked > 1; }));
    QVERIFY(!QFile::exists(stopped) && !QFile::exists(stopped + QStringLiteral(".partial")));
    QVERIFY2(JobDatabase::copyConsistent(server, stopped, &error), qPrintable(error));
    QCOMPARE(JobDatabase::jobCount(stopped), 302);

    // Back onto the server, after the server's jobs changed: the file's jobs replace them all.
    folder.value(QStringLiteral("delete from table1 where num>100"));
    folder.addJob({{"num", 999}, {"name", QStringLiteral("only on the server")}});
    const QString shape = folder.tableShape();
    QVERIFY2(JobDatabase::replaceServerJobs(server, file, &error), qPrintable(error));
    QCOMPARE(JobDatabase::jobCount(server), 302);
    // The indexes and the history trigger set aside for the load are back as they were.
    QCOMPARE(folder.tableShape(), shape);
    QCOMPARE(folder.value(QStringLiteral("select count(*) from table1 where num=999")).toInt(), 0);
    QCOMPARE(folder
                 .value(QStringLiteral("select count(*) from table1 where num=302 and name='' and serial is null "
                                       "and minp is null"))
                 .toInt(),
             1);
    QCOMPARE(folder.value(QStringLiteral("select nameph from table1 where num=302")).toString(), awkward);
    QCOMPARE(folder.value(QStringLiteral("select name from table1 where num=301")).toString(), QStringLiteral("\\N"));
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
    QCOMPARE(folder.tableShape(), shape);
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
    // On a loaded machine the probe may miss its own two seconds once; what this row proves is above.
    const auto settled = [&heard] { return heard.isEmpty() || heard.last().at(0).toBool(); };
    QTRY_VERIFY_WITH_TIMEOUT(settled() && (heard.size() >= 2 || ok || !stopBackend), 4000);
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
