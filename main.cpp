#include "jobstore/DataFolder.h"
#include "jobstore/DataFolderLock.h"
#include "jobstore/Dialect.h"
#include "jobstore/JobDatabase.h"
#include "jobstore/ProgramValues.h"
#include "jobstore/ServerSettings.h"
#include "jobstore/ServerWatch.h"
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
    QApplication app(argc, argv);
    AppSetup::setIdentity(app);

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
    parser.addOption(dataDir);
    parser.addOption(printToPdf);
    parser.addOption(database);
    // Parsed once quietly first, so that --help can name the data folder the options lead to.
    parser.parse(QApplication::arguments());
    const QString dataFolder =
        Program::chooseDataFolder(parser.value(dataDir), QApplication::applicationDirPath(), Program::userDataFolder());
    parser.setApplicationDescription(QStringLiteral("Velmora: a mobile-phone repair shop's counter.\n"
                                                    "Data folder in use: %1")
                                         .arg(QDir::toNativeSeparators(dataFolder)));
    parser.process(app);

    if (!QDir().mkpath(dataFolder)) {
        qCritical("Cannot use the data folder %s", qPrintable(dataFolder));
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

    AppSetup::applyLookAndFeel(app);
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
    // The splash stays loaded, hidden, until the program ends.
    first splash;
    splash.show();
    return app.exec();
}
