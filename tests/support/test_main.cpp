// The main of every test program: a headless QApplication on a private test environment.
#include "testenv.h"

#include <QApplication>
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    vesktest::initTestEnvironment();
    int rc = 0;
    {
        QApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("Zorvane"));
        QCoreApplication::setApplicationName(QStringLiteral("VeskTest"));
        ::testing::InitGoogleTest(&argc, argv);
        rc = vesktest::runAllTests();
    }
    vesktest::cleanupTestEnvironment();
    return rc;
}
