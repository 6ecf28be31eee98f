#include "Shots.h"

namespace shots {

void shootDisplay(const QString &)
{
}

} // namespace shots
