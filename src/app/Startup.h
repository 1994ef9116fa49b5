#pragma once

#include <QSize>
#include <QString>

// Creates a folder and, where needed, its missing parents. 0 when the folder was created,
// 1 when it was not (an existing folder included). Nesting is bounded.
int ForceFolder(const QString& path);

// The start-up scale in percent for a work area, against the 1680 x 900 reference. Windows
// are scaled only when it is above 100.
int StartupScalePercent(QSize workArea);
