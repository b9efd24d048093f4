// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobstore/ProgramValues.h"
#include "jobstore/file/DataFolder.h"
#include "mainwindow/CounterCommand.h"
#include "mainwindow/ImportCommand.h"
#include "mainwindow/Start.h"
#include "platform/AppSetup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

int main(int argc, char *argv[])
{
    AppSetup::keepNewFilesPrivate();
    // Needs no display, so it runs before anything of the window system is built.
    if (ImportCommand::isAsked(argc, argv))
        return ImportCommand::run(argc, argv);
    if (CounterCommand::isAsked(argc, argv))
        return CounterCommand::run(argc, argv);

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
    const QCommandLineOption addCounter(
        QStringLiteral("add-counter"),
        QStringLiteral("With the owner's account on the server: make the counter account NAME, its password read "
                       "from standard input, and end with no window."),
        QStringLiteral("NAME"));
    const QCommandLineOption removeCounter(QStringLiteral("remove-counter"),
                                           QStringLiteral("With the owner's account: end the counter account NAME."),
                                           QStringLiteral("NAME"));
    parser.addOption(dataDir);
    parser.addOption(printToPdf);
    parser.addOption(database);
    parser.addOption(import);
    parser.addOption(addCounter);
    parser.addOption(removeCounter);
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

    Start::Started started = Start::begin(app, dataFolder, parser.value(database),
                                          parser.isSet(printToPdf) ? parser.value(printToPdf) : QString());
    if (!started.splash)
        return started.exitCode;
    return app.exec();
}
