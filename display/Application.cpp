#include "Application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <codepage/Utf8Locale.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace display {

namespace {

QtMessageHandler g_qtHandler = nullptr;

// While the application starts: Qt ends the process with its platform plugin's help and
// abort() (exit status 134) when it cannot reach a display server; one line and exit
// status 2 instead. The plugin's own warnings lead to that line and are left out.
void startMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fputs("Display: no hay pantalla: defina DISPLAY (o QT_QPA_PLATFORM=offscreen)\n",
                   stderr);
        std::_Exit(2);
    }
    if (context.category && std::strncmp(context.category, "qt.qpa", 6) == 0)
        return;
    if (g_qtHandler)
        g_qtHandler(type, context, message);
}

} // namespace

std::unique_ptr<QApplication> startApplication(int &argc, char **argv)
{
    codepage::useUtf8Locale();
    g_qtHandler = qInstallMessageHandler(startMessages);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(g_qtHandler);
    return application;
}

void prepareApplication()
{
    QApplication::setApplicationName(QStringLiteral("Display"));
    // No display name: Qt would append it to every window title ("Display — Vantrel Test").
    // The application title goes to the error boxes' captions instead.

    // Qt's own texts (the buttons of the message boxes, the edit fields' context menus) in
    // Spanish like the rest of the program, from Debian's qt6-translations-l10n. Without
    // that package they stay in English.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace display
