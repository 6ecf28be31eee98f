#include "DravelLib.h"
#include "HostApplication.h"

#include <stdexcept>

int DV_ShowMainForm(QWidget *, const char *, const char *)
{
    dravel::HostApplication application;
    throw std::runtime_error("La ventana de exportación aún no existe");
}
