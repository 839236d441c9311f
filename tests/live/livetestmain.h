#pragma once

#include "liveserver.h"

#include <QApplication>
#include <QtTest>

#include <cstdio>

// CTest reports a test that exits with this code as skipped, not passed.
inline constexpr int kLiveTestSkipped = 77;

// The main of a test on a live server: without a server named it says why and exits as skipped,
// so a run with no server never reads as a pass.
#define VELQUOR_LIVE_TEST_MAIN(TestObject)                                             \
    int main(int argc, char* argv[])                                                   \
    {                                                                                  \
        if (!LiveServer::configured()) {                                               \
            std::printf("SKIP   : %s\n", qPrintable(LiveServer::skipReason()));        \
            return kLiveTestSkipped;                                                   \
        }                                                                              \
        QApplication app(argc, argv);                                                  \
        TestObject test;                                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                     \
        return QTest::qExec(&test, argc, argv);                                        \
    }
