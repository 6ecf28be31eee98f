#include "DravelLib.h"
#include "EntryPoint.h"
#include "HostApplication.h"

#include "ui/ExportIni.h"
#include "ui/FMain.h"
#include "ui/MainFormSettings.h"

int DV_ShowMainForm(QWidget *owner, const char *databaseName, const char *templateFile)
{
    return dravel::convertingFailures([&] {
        dravel::HostApplication application;
        dravel::MainFormSettings settings = dravel::mainFormSettings(
            databaseName, templateFile, dravel::ExportIni::hostProgramFolder());
        dravel::TFMain window(owner, settings.databaseName, settings.templateFile);
        window.setWireCompression(settings.wireCompression);
        return window.exec();
    });
}
