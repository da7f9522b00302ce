// Precompiled for the test suites: the app's set plus QtTest's core headers.
#pragma once
#include "app/precompiled.h"
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
