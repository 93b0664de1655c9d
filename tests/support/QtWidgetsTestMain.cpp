// SPDX-License-Identifier: GPL-3.0-or-later
// main() of test programs that make widgets: a widget application (offscreen without a display) exists
// for the whole run. Add this file to a test program's sources.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
