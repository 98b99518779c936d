// Entry point of every test program. Programs that use widgets get a
// QApplication first (on the offscreen platform under ctest).
#include <gtest/gtest.h>

#ifdef ORBEX_TEST_QT
#include <QApplication>
#endif

int main(int argc, char** argv)
{
#ifdef ORBEX_TEST_QT
    QApplication app(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
