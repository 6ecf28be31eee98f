#include "Shots.h"

namespace shots {

void shootTemplateBuilder(const QString &)
{
}

} // namespace shots
