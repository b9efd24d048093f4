// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobstore/DataFolder.h"
#include "jobstore/DataFolderLock.h"
#include "jobstore/Dialect.h"
#include "jobstore/JobDatabase.h"
#include "jobstore/ProgramValues.h"
#include "jobstore/ServerSettings.h"
#include "jobstore/ServerWatch.h"
#include "mainwindow/ImportCommand.h"
#include "mainwindow/ProgramEnd.h"
#include "mainwindow/first.h"
#include "platform/AppSetup.h"
#include "platform/BidiText.h"
#include "platform/MessageBox.h"
#include "platform/RunOptions.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

int main(int argc, char *argv[])
{
    AppSetup::keepNewFilesPrivate();
    // Needs no display, so it runs before anything of the window system is built.
    if (ImportCommand::isAsked(argc, argv))
        return ImportCommand::run(argc, argv);

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption dataDir(
        QStringLiteral("data-dir"),
        QStringLiteral("Folder of db1.mdb and edit.txt (default: the program's folder when the "
                       "user can write it, else ~/.local/share/Velmora)."),
        QStringLiteral("DIR"));
    const QCommandLineOption printToPdf(QStringLiteral("print-to-pdf"),
                                        QStringLiteral("Write every print job as the next numbered PDF in DIR."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption database(
        QStringLiteral("database"),
        QStringLiteral("Use the shop's database server at URL (postgresql://user:password@host:port/dbname) "
                       "instead of db1.mdb; the same line as database=URL in velmora.ini in the data folder."),
        QStringLiteral("URL"));
    // Run before this parser sees the line; listed here so that --help names it.
    const QCommandLineOption import(
        QStringLiteral("import"),
        QStringLiteral("Bring the jobs of an Access job file (.mdb/.accdb) into the job store in use, print the "
                       "summary and end, with no window."),
        QStringLiteral("FILE"));
    parser.addOption(dataDir);
    parser.addOption(printToPdf);
    parser.addOption(database);
    parser.addOption(import);
    QString dataFolder;
    {
        // The options are read before any window system is needed: --help, --version and a wrong
        // option answer on a text console or over ssh, where no display can be opened.
        QCoreApplication console(argc, argv);
        AppSetup::setIdentity(console);
        // Parsed once quietly first, so that --help can name the data folder the options lead to.
        parser.parse(QCoreApplication::arguments());
        dataFolder = Program::chooseDataFolder(parser.value(dataDir), QCoreApplication::applicationDirPath(),
                                               Program::userDataFolder());
        parser.setApplicationDescription(QStringLiteral("Velmora: a mobile-phone repair shop's counter.\n"
                                                        "Data folder in use: %1")
                                             .arg(QDir::toNativeSeparators(dataFolder)));
        parser.process(console);
    }
    QApplication app(argc, argv);
    AppSetup::setIdentity(app);
    AppSetup::applyLookAndFeel(app);

    if (!QDir().mkpath(dataFolder)) {
        qCritical("Cannot use the data folder %s", qPrintable(dataFolder));
        // Started from the menu there is no terminal to read the line above.
        MessageBox::critical(
            nullptr, QStringLiteral("پوشه اطلاعات %1 ساخته نشد.\n"
                                    "اجازه نوشتن در آن را بررسي کنيد يا پوشه ديگري با %2 بدهيد.\n"
                                    "برنامه بسته مي شود.")
                         .arg(isolated(QDir::toNativeSeparators(dataFolder)), isolated(QStringLiteral("--data-dir"))));
        return 2;
    }
    Program::setDataFolder(dataFolder);
    if (parser.isSet(printToPdf)) {
        const QString folder = parser.value(printToPdf);
        if (!QDir().mkpath(folder)) {
            qCritical("Cannot use the PDF folder %s", qPrintable(folder));
            return 2;
        }
        RunOptions::printToPdfFolder = QDir(folder).absolutePath();
    }

    QString refusal;
    const QString server = Program::serverAddress(parser.value(database),
                                                  QDir(dataFolder).filePath(QStringLiteral("velmora.ini")), &refusal);
    if (!refusal.isEmpty()) {
        MessageBox::failure(nullptr, refusal, QString());
        return 4;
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
            return 4;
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
                return 4;
            }
            QString text;
            switch (check.state) {
            case JobDatabase::State::Unreachable:
                text =
                    QStringLiteral("به پايگاه داده %1 روي سرور %2 وصل نشد.\n"
                                   "شبکه، روشن بودن سرور، نام کاربر و رمز و تنظيم رمزگذاري (sslmode) را بررسي کنيد.");
                break;
            case JobDatabase::State::CannotCreate:
                text = QStringLiteral("کاربر %3 اجازه ساختن جدول table1 (و نمايه ها و تريگر آن) را در پايگاه داده %1 "
                                      "روي سرور %2 ندارد.\nاين اجازه را به او بدهيد يا پايگاه داده را به نام او "
                                      "بسازيد (createdb --owner).");
                break;
            case JobDatabase::State::NumbersRepeat:
                text = QStringLiteral("در جدول table1 پايگاه داده %1 روي سرور %2 اين شماره هاي رسيد بيش از يک بار "
                                      "آمده اند: %4\nتا تکراري ها درست نشوند دو پيشخوان ممکن است يک شماره را دوبار "
                                      "ثبت کنند؛ جدول تغيير داده نشد.");
                break;
            default:
                text = QStringLiteral("پايگاه داده %1 روي سرور %2 پايگاه داده تعميرگاه نيست (%4).");
                break;
            }
            text += QStringLiteral("\nبرنامه بسته مي شود و چيزي تغيير داده نشد.");
            MessageBox::failure(
                nullptr,
                text.arg(isolated(address->database),
                         isolated(address->host.isEmpty() ? QStringLiteral("localhost") : address->host),
                         isolated(address->user), isolated(check.detail)),
                check.detail);
            return 4;
        }
    }
    if (!server.isEmpty())
        ServerWatch::start(server);
    // Held until the program ends; a crashed program's lock is taken over.
    DataFolderLock lock(Program::dataFolder());
    if (!lock.tryLock()) {
        MessageBox::critical(nullptr, QStringLiteral("برنامه Velmora هم اکنون روي پوشه %1 در حال اجراست.\n"
                                                     "همان پنجره را از نوار وظيفه يا کنار ساعت باز کنيد.")
                                          .arg(isolated(QDir::toNativeSeparators(Program::dataFolder()))));
        return 3;
    }
    ProgramEnd::watchSessionEnd(app);
    // The splash stays loaded, hidden, until the program ends.
    first splash;
    splash.show();
    return app.exec();
}
