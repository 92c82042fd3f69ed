#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace app {

// A family the program names (a Windows font) and the free look-alikes that stand in for it,
// best first. Qt draws a stand-in only where the named family itself is not installed.
struct FontStandIn {
    QString family;
    QStringList stand_ins;
};

const std::vector<FontStandIn>& font_stand_ins();

// On Windows, the faces of Windows' own that stand in for a named family that not every Windows
// has, and the English name of the Korean family.
const std::vector<FontStandIn>& windows_stand_ins();

// Registers the stand-ins of the system (the free look-alikes, or Windows' own faces) with Qt's
// font substitution; safe to call more than once.
void install_font_stand_ins();

}  // namespace app
