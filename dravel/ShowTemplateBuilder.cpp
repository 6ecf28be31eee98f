#include "DravelLib.h"
#include "HostApplication.h"

#include <stdexcept>

int DV_ShowTemplateBuilder()
{
    dravel::HostApplication application;
    throw std::runtime_error("El constructor de plantillas aún no existe");
}
