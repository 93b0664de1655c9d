// SPDX-License-Identifier: GPL-3.0-or-later
// main() of test programs whose code draws text or runs Qt timers: a GUI application (offscreen without a
// display) exists for the whole run. Add this file to a test program's sources.
#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
