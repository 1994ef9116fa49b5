#pragma once

#include <QSize>

namespace platform {

// Size of the primary screen without the task bar; 800 x 600 when there is no screen to ask
// (no QGuiApplication, or a platform without screens).
QSize PrimaryWorkArea();

} // namespace platform
