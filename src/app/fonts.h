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

// Registers every stand-in with Qt's font substitution; safe to call more than once.
void install_font_stand_ins();

}  // namespace app
