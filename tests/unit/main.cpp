#include <QApplication>

#include <gtest/gtest.h>

#include "app/fonts.h"

int main(int argc, char** argv) {
    // Offscreen unless a test run asks for something else.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The fonts the program draws with, as it sets them up at start-up.
    app::install_font_stand_ins();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
