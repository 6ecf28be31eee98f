#include "Shots.h"

namespace shots {

void shootExportWindow(const QString &)
{
}

} // namespace shots
