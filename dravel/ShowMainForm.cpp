#include "DravelLib.h"
#include "HostApplication.h"

#include "db/CodePage.h"
#include "db/Error.h"
#include "ui/ExportIni.h"
#include "ui/FMain.h"
#include "ui/MainFormSettings.h"

#include <memory>
#include <stdexcept>

int DV_ShowMainForm(QWidget *owner, const char *databaseName, const char *templateFile)
{
    dravel::HostApplication application;
    std::unique_ptr<dravel::TFMain> window;
    try {
        dravel::MainFormSettings settings = dravel::mainFormSettings(
            databaseName, templateFile, dravel::ExportIni::hostProgramFolder());
        window =
            std::make_unique<dravel::TFMain>(owner, settings.databaseName, settings.templateFile);
    } catch (const dravel::Error &failure) {
        // The library's own exception class is hidden from the host: it
        // gets the standard one, with the message in UTF-8.
        throw std::runtime_error(dravel::win1252ToUtf8(failure.what()));
    }
    return window->exec();
}
