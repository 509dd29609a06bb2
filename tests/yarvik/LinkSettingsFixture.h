#pragma once
// What the link client's tests and the view-model tests start from: the application object, the
// runtime's I/O thread, and the program's settings read from a fresh folder.

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <memory>

#include "QtTestSupport.h"
#include "common/ASIOCore.h"
#include "yarvik/services/ExternalUIConfiguration.h"

class LinkSettingsFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ensureApp();
        ASIOCore_Initialize();
    }
    static void TearDownTestSuite() { ASIOCore_Shutdown(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_settingsDir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
        m_config = std::make_unique<ExternalUIConfiguration>();
        m_config->loadConfiguration();
    }

    QTemporaryDir m_settingsDir;
    std::unique_ptr<ExternalUIConfiguration> m_config;
};
