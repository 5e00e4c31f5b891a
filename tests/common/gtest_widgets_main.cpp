// Test main for widget tests (run with QT_QPA_PLATFORM=offscreen): the programs' application
// object, so that widgets are tested under the same event dispatch as in the programs.
#include "velkaapplication.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    VelkaApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
