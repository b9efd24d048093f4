// SPDX-License-Identifier: GPL-3.0-or-later
#include "mainwindow/Start.h"

#include "jobstore/ProgramValues.h"
#include "jobstore/file/DataFolderLock.h"
#include "jobstore/file/JobDatabase.h"
#include "jobstore/server/Dialect.h"
#include "jobstore/server/ServerSettings.h"
#include "jobstore/server/ServerWatch.h"
#include "mainwindow/ProgramEnd.h"
#include "mainwindow/first.h"
#include "platform/BidiText.h"
#include "platform/MessageBox.h"
#include "platform/RunOptions.h"

#include <QApplication>
#include <QDir>

namespace Start
{

Started::Started() = default;
Started::Started(Started &&) noexcept = default;
Started &Started::operator=(Started &&) noexcept = default;
Started::~Started() = default;

namespace
{

// What to fix when the server and this counter did not agree on an encrypted line; empty for any
// other failure to connect.
QString lineRefusal(const Dialect::ServerAddress &address, const QString &detail)
{
    const QString host = isolated(address.host.isEmpty() ? QStringLiteral("localhost") : address.host);
    const QString rootcert = isolated(address.tls.value(QStringLiteral("sslrootcert"),
                                                        QDir::home().filePath(QStringLiteral(".postgresql/root.crt"))));
    switch (Dialect::lineFaultOf(detail)) {
    case Dialect::LineFault::UnknownAuthority:
        return QStringLiteral("فايل %1 که %2 نام مي برد گواهي سرور %3 را تاييد نمي کند: گواهي سرور را مرجع ديگري "
                              "امضا کرده است يا گواهي منقضي شده است.\nگواهي مرجع همان سرور (مثلا %4) را در %2 "
                              "بگذاريد.")
            .arg(rootcert, isolated(QStringLiteral("sslrootcert")), host, isolated(QStringLiteral("shop-ca.crt")));
    case Dialect::LineFault::NoAuthorityFile:
        return QStringLiteral("فايل %1 که %2 نام مي برد وجود ندارد، پس گواهي سرور %3 را نمي توان بررسي کرد.\n"
                              "گواهي مرجع سرور را آنجا کپي کنيد يا نشاني درست آن را در %2 بنويسيد.")
            .arg(rootcert, isolated(QStringLiteral("sslrootcert")), host);
    case Dialect::LineFault::OtherName:
        return QStringLiteral("گواهي سرور به نام ديگري است (%1)، نه %2 که در نشاني پايگاه داده آمده است.\n"
                              "سرور را در نشاني با همان نامي بنويسيد که در گواهي آن است.")
            .arg(isolated(Dialect::certificateName(detail)), host);
    case Dialect::LineFault::NoTlsOffered:
        return QStringLiteral("سرور %1 اتصال رمزگذاري شده ندارد ولي %2 آن را مي خواهد؛ بي رمزگذاري وصل نشديم.\n"
                              "رمزگذاري را روي سرور روشن کنيد: %3 در فايل %4، با گواهي سرور.")
            .arg(host,
                 isolated(QStringLiteral("sslmode=") +
                          address.tls.value(QStringLiteral("sslmode"), QStringLiteral("require"))),
                 isolated(QStringLiteral("ssl = on")), isolated(QStringLiteral("postgresql.conf")));
    case Dialect::LineFault::TlsRequired:
        return QStringLiteral("سرور %1 از اين رايانه فقط اتصال رمزگذاري شده مي پذيرد، با خط %2 در فايل %3، ولي "
                              "رمزگذاري خواسته نشد.\nدر نشاني پايگاه داده يا %4، %5 و %6 را بيفزاييد.")
            .arg(host, isolated(QStringLiteral("hostssl")), isolated(QStringLiteral("pg_hba.conf")),
                 isolated(QStringLiteral("velmora.ini")), isolated(QStringLiteral("sslmode=verify-full")),
                 isolated(QStringLiteral("sslrootcert")));
    case Dialect::LineFault::None:
        break;
    }
    return QString();
}

} // namespace

QString serverRefusal(JobDatabase::State state, const Dialect::ServerAddress &address, const QString &detail)
{
    // Each text takes only the values it names: Qt's many-argument arg() gives the next value to the
    // next placeholder there is, so a text without %3 would show the login where %4 stands.
    const QString database = isolated(address.database);
    const QString host = isolated(address.host.isEmpty() ? QStringLiteral("localhost") : address.host);
    QString text;
    switch (state) {
    case JobDatabase::State::Unreachable:
        text = lineRefusal(address, detail);
        if (text.isEmpty())
            text = QStringLiteral("به پايگاه داده %1 روي سرور %2 وصل نشد.\n"
                                  "شبکه، روشن بودن سرور، نام کاربر و رمز و تنظيم رمزگذاري (sslmode) را بررسي کنيد.")
                       .arg(database, host);
        break;
    case JobDatabase::State::CannotCreate:
        text = QStringLiteral("کاربر %3 اجازه ساختن جدول table1 (و نمايه ها و تريگر آن) را در پايگاه داده %1 "
                              "روي سرور %2 ندارد.\nاين اجازه را به او بدهيد يا پايگاه داده را به نام او "
                              "بسازيد (createdb --owner).")
                   .arg(database, host, isolated(address.user));
        break;
    case JobDatabase::State::NumbersRepeat:
        text = QStringLiteral("در جدول table1 پايگاه داده %1 روي سرور %2 اين شماره هاي رسيد بيش از يک بار "
                              "آمده اند: %3\nتا تکراري ها درست نشوند دو پيشخوان ممکن است يک شماره را دوبار "
                              "ثبت کنند؛ جدول تغيير داده نشد.")
                   .arg(database, host, isolated(detail));
        break;
    default:
        text = QStringLiteral("پايگاه داده %1 روي سرور %2 پايگاه داده تعميرگاه نيست (%3).")
                   .arg(database, host, isolated(detail));
        break;
    }
    return text + QStringLiteral("\nبرنامه بسته مي شود و چيزي تغيير داده نشد.");
}

Started begin(QApplication &app, const QString &dataFolder, const QString &databaseOption, const QString &printToPdf)
{
    Started started;
    const auto refused = [&started](int code) {
        started.exitCode = code;
        return std::move(started);
    };
    if (!QDir().mkpath(dataFolder)) {
        qCritical("Cannot use the data folder %s", qPrintable(dataFolder));
        // Started from the menu there is no terminal to read the line above.
        MessageBox::critical(
            nullptr, QStringLiteral("پوشه اطلاعات %1 ساخته نشد.\n"
                                    "اجازه نوشتن در آن را بررسي کنيد يا پوشه ديگري با %2 بدهيد.\n"
                                    "برنامه بسته مي شود.")
                         .arg(isolated(QDir::toNativeSeparators(dataFolder)), isolated(QStringLiteral("--data-dir"))));
        return refused(2);
    }
    Program::setDataFolder(dataFolder);
    if (!printToPdf.isEmpty()) {
        const QString folder = printToPdf;
        if (!QDir().mkpath(folder)) {
            qCritical("Cannot use the PDF folder %s", qPrintable(folder));
            return refused(2);
        }
        RunOptions::printToPdfFolder = QDir(folder).absolutePath();
    }

    QString refusal;
    const QString server =
        Program::serverAddress(databaseOption, QDir(dataFolder).filePath(QStringLiteral("velmora.ini")), &refusal);
    if (!refusal.isEmpty()) {
        MessageBox::failure(nullptr, refusal, QString());
        return refused(4);
    }
    if (!server.isEmpty()) {
        // Checked before anything is opened, so a counter that cannot reach the server changes nothing.
        QString why;
        const std::optional<Dialect::ServerAddress> address = Dialect::parseServerUrl(server, &why);
        if (!address) {
            const QString unknown = why.startsWith(QLatin1String("unknown ")) ? why.section(u' ', 2) : QString();
            MessageBox::failure(
                nullptr,
                (unknown.isEmpty() ? QStringLiteral("نشاني پايگاه داده درست نيست.")
                                   : (why.contains(QLatin1String("sslmode"))
                                          ? QStringLiteral("sslmode نشاني پايگاه داده، %1، شناخته نيست؛ يکي از "
                                                           "disable، allow، prefer، require، verify-ca و verify-full "
                                                           "را بنويسيد.")
                                          : QStringLiteral("پارامتر %1 در نشاني پايگاه داده شناخته نيست؛ فقط host، "
                                                           "sslmode، sslrootcert، sslcert و sslkey پذيرفته مي شود."))
                                         .arg(isolated(unknown))) +
                    QStringLiteral(" شکل درست نشاني اين است:\n%1\nبرنامه بسته مي شود و چيزي تغيير داده نشد.")
                        .arg(isolated(
                            QStringLiteral("postgresql://user:password@host:port/dbname?sslmode=verify-full"))),
                why);
            return refused(4);
        }
        Program::setDatabaseServer(server);
        const JobDatabase::Check check = JobDatabase::ensure(server);
        if (check.state != JobDatabase::State::Ready && check.state != JobDatabase::State::Created) {
            if (check.state == JobDatabase::State::NoServerDriver) {
                MessageBox::failure(nullptr,
                                    QStringLiteral("بخش اتصال به سرور پايگاه داده روي اين رايانه نصب نيست.\n"
                                                   "بسته %1 را نصب کنيد و برنامه را دوباره باز کنيد.\n"
                                                   "برنامه بسته مي شود و چيزي تغيير داده نشد.")
                                        .arg(isolated(QLatin1String(JobDatabase::ServerDriverPackage))),
                                    check.detail);
                return refused(4);
            }
            MessageBox::failure(nullptr, serverRefusal(check.state, *address, check.detail), check.detail);
            return refused(4);
        }
    }
    if (!server.isEmpty())
        ServerWatch::start(server);
    // Held until the program ends; a crashed program's lock is taken over.
    started.lock = std::make_unique<DataFolderLock>(Program::dataFolder());
    if (!started.lock->tryLock()) {
        MessageBox::critical(nullptr, QStringLiteral("برنامه Velmora هم اکنون روي پوشه %1 در حال اجراست.\n"
                                                     "همان پنجره را از نوار وظيفه يا کنار ساعت باز کنيد.")
                                          .arg(isolated(QDir::toNativeSeparators(Program::dataFolder()))));
        return refused(3);
    }
    ProgramEnd::watchSessionEnd(app);
    // The splash stays loaded, hidden, until the program ends.
    started.splash = std::make_unique<first>();
    started.splash->show();
    return started;
}

} // namespace Start
